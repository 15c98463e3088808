// The script reader on any text: no crash, line numbers rising from 1, no line without
// words, no quote left in a word, and a line's words read back from their own text.
#include "drevbank/script.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int last = 0;
  for (const drevbank::ScriptLine& line : drevbank::ReadScript(text)) {
    FUZZ_REQUIRE(line.number > last);
    last = line.number;
    FUZZ_REQUIRE(!line.words.empty());
    std::string joined;
    for (const std::string& word : line.words) {
      FUZZ_REQUIRE(word.find('"') == std::string::npos);
      FUZZ_REQUIRE(word.find('\n') == std::string::npos);
      const bool plain = !word.empty() && word.find_first_of(" \t") == std::string::npos;
      joined += plain ? word : "\"" + word + "\"";
      joined += ' ';
    }
    FUZZ_REQUIRE(drevbank::SplitWords(joined) == line.words);
  }
  return 0;
}
