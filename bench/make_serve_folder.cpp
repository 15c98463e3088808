// Writes an NHL 2003 game folder whose play-by-play bank holds ENTRIES sounds of real
// content (recognised group headers, EA-XA streams), for the benchmark of drevbank serve.
//
//   drevmark-serve-bench-folder FOLDER ENTRIES
#include <cstdio>
#include <cstdlib>

#include "support/sample_folder.h"

using namespace fixture;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: drevmark-serve-bench-folder FOLDER ENTRIES\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::size_t entries = std::strtoul(argv[2], nullptr, 10);
  const RealBank pbp = RealSampleBank({0x0100, 0x0300, 0x0B00}, entries, kSamplePbpTag, 1);
  const RealBank rink = RealSampleBank({0x0500}, 20, kSampleRinkTag, 2);
  WriteFile(folder / ExecutableOf(2003), Bytes{'M', 'Z'});
  WriteFile(folder / PbpContainerOf(2003), pbp.index.Build());
  WriteFile(folder / RinkContainerOf(2003), rink.index.Build());
  WriteFile(folder / kPbpBank, pbp.audio);
  WriteFile(folder / kRinkBank, rink.audio);
  std::printf("NHL 2003 folder in %s: %zu play-by-play sounds\n", folder.string().c_str(), entries);
  return 0;
}
