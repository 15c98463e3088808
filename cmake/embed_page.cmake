# Writes the header that embeds the page of drevbank serve: each file of the page as its exact
# bytes, with the name it is served under. Run at build time (cmake -P), so an edit of a page
# file rebuilds the server without configuring again. With NAMESPACE and DOC it embeds other
# files the same way (drevmark-sample's MicroTalk vectors): the namespace of the header, and
# the first line of its comment.
#
#   cmake -DOUTPUT=<header> -DFILES=<file>,<file>,... [-DNAMESPACE=a::b -DDOC=text]
#         -P embed_page.cmake
string(REPLACE "," ";" files "${FILES}")
set(arrays "")
set(entries "")
set(index 0)
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" bytes HEX)
  string(LENGTH "${bytes}" digits)
  math(EXPR size "${digits} / 2")
  # Sixteen bytes a line (CMake's expressions count no repeats: the line is spelled out); an
  # empty file still makes a valid array.
  string(REPEAT "[0-9a-f]" 32 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
  string(APPEND arrays "inline constexpr char kPageFile${index}[] = {\n    ${bytes}'\\0'};\n")
  string(APPEND entries "    {\"${name}\", std::string_view(kPageFile${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
if(NOT DEFINED NAMESPACE)
  set(NAMESPACE "serve::page")
  set(DOC "The page of `drevbank serve`, embedded: each file of src/drevbank/serve/page/ as its bytes, with the
/// name it is served under. Generated at build time by cmake/embed_page.cmake; edit the page's
/// files, not this one.")
endif()
set(text "/// ${DOC}
#pragma once

#include <string_view>

namespace ${NAMESPACE} {

${arrays}
struct File {
  std::string_view name;
  std::string_view bytes;
};

inline constexpr File kFiles[] = {
${entries}};

}  // namespace ${NAMESPACE}
")
file(WRITE "${OUTPUT}" "${text}")
