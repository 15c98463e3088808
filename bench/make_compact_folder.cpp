// Writes an NHL 2003 game folder whose audio bank is half dead, for the compaction benchmark:
// ENTRIES sounds with recognised group headers, each followed in the bank by as many bytes
// again that nothing refers to (what replaced and deleted sounds leave), BANK_MIB MiB in all.
//
//   drevmark-bench-compact-folder FOLDER ENTRIES BANK_MIB
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/game_folder.h"

using namespace fixture;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: drevmark-bench-compact-folder FOLDER ENTRIES BANK_MIB\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::size_t entries = std::strtoul(argv[2], nullptr, 10);
  const std::uint64_t bank = std::strtoull(argv[3], nullptr, 10) << 20;
  // Each sound owns half of its slot, in units of 256 bytes.
  const std::uint64_t units = bank / entries / 2 / 256;
  const std::uint64_t slot = units * 256 * 2;
  IndexModel index;
  for (std::size_t i = 0; i < entries; ++i) {
    // A group header of one variation: tag, number, P 0, N 1, pick 1, B 0, the units, 0, offset 0.
    Bytes header = {0x31, 0x50, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    header[2] = static_cast<unsigned char>(i & 0xFF);
    header[3] = static_cast<unsigned char>(i >> 8);
    header[8] = static_cast<unsigned char>(units & 0xFF);
    header[9] = static_cast<unsigned char>(units >> 8);
    index.sounds.push_back(
        {static_cast<std::uint16_t>(i), 0x0100, header, static_cast<std::uint32_t>(i * slot)});
  }
  WriteFile(folder / ExecutableOf(2003), {'M', 'Z'});
  WriteFile(folder / PbpContainerOf(2003), index.Build());
  WriteFile(folder / RinkContainerOf(2003), IndexModel().Build());
  std::filesystem::create_directories(folder / "pbp");
  std::filesystem::create_directories(folder / "rinkspch");
  WriteFile(folder / kRinkBank, Bytes());
  std::ofstream out(folder / kPbpBank, std::ios::binary | std::ios::trunc);
  const Bytes block = Pattern(slot, 7);
  for (std::size_t i = 0; i < entries; ++i) {
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size()));
  }
  return 0;
}
