// A whole import or rename on a game folder made from the input: the container comes from
// the input, the rest of the command from its first bytes. Whatever happens, a run that does
// not succeed leaves every file as it was, and a run that succeeds changes exactly what it
// should.

#include "drevmark/run.h"
#include "fuzz_input.h"
#include "support/fake_platform.h"
#include "support/memory_file_system.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  const std::uint8_t flags = in.Byte();
  static const int kVersions[] = {2000, 2001, 2002, 2003};
  static const char* kExecutables[] = {"nhl2k.exe", "nhl2001.exe", "nhl2002.exe", "nhl2003.exe"};
  const int v = flags & 3;
  const bool rink = flags & 4;
  const bool rename = flags & 8;
  const std::uint16_t a = in.Word(), b = in.Word();
  const std::uint8_t category = in.Byte();
  const std::vector<unsigned char> header = in.Bytes(in.Byte());
  const std::vector<unsigned char> container = in.Rest();
  const std::vector<unsigned char> bank(1000, 0xBA), audio(100, 0xDA);

  std::string index = rink ? "audrinke.idx" : "audpbpe.idx";
  std::string containerPath = kVersions[v] == 2002   ? "required/audgame.viv"
                              : kVersions[v] == 2003 ? "required/audmisc/" + index
                                                     : "required/" + index;
  std::string bankPath = rink ? "rinkspch/audrinke.big" : "pbp/audpbpe.big";
  fixture::MemoryFileSystem files;
  files.Put(kExecutables[v], {'M', 'Z'});
  files.Put(containerPath, container);
  files.Put(bankPath, bank);
  files.Put("snd.hdr", header);
  files.Put("snd.dat", audio);

  std::vector<std::string> args = {rink ? "-rink" : "-pbp", rename ? "-ren" : "-add",
                                   rename ? std::to_string(a) : "snd", std::to_string(b)};
  if (category != 0) args.push_back(std::to_string(category));
  fixture::RecordingConsole console;
  Platform platform{console, files, EmptyRegistry()};
  const int code = drevmark::Run(args, platform);

  FUZZ_REQUIRE(code == 0 || code == 1 || code == 2);
  for (const auto& [path, content] : files.Files()) {
    FUZZ_REQUIRE(path.find("~pv") == std::string::npos);
  }
  const auto& nowContainer = *files.Get(containerPath);
  const auto& nowBank = *files.Get(bankPath);
  if (code != 0) {
    FUZZ_REQUIRE(nowContainer == container);
    FUZZ_REQUIRE(nowBank == bank);
    FUZZ_REQUIRE(*files.Get("snd.hdr") == header);
  } else if (rename) {
    FUZZ_REQUIRE(nowContainer.size() == container.size());
    FUZZ_REQUIRE(nowBank == bank);
  } else {
    FUZZ_REQUIRE(nowContainer.size() == container.size() + 16 + header.size());
    std::vector<unsigned char> grown = bank;
    grown.insert(grown.end(), audio.begin(), audio.end());
    FUZZ_REQUIRE(nowBank == grown);
  }
  return 0;
}
