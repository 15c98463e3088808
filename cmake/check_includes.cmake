# Fails when one of FILES (a list joined by ",") includes a header whose path matches
# FORBIDDEN (a regular expression); otherwise touches STAMP. The build runs it before it
# compiles a library whose own code must not reach past the layers it names, even where the
# libraries it links would let the compiler find the header.
string(REPLACE "," ";" files "${FILES}")
set(found "")
foreach(file ${files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*[\"<](${FORBIDDEN})")
      string(APPEND found "\n  ${file}: ${line}")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "${WHAT}:${found}")
endif()
file(TOUCH ${STAMP})
