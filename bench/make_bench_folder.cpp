// Writes a large game folder for the benchmark: a play-by-play index of ENTRIES sounds, on
// NHL 2002 inside an archive of ARCHIVE_MIB MiB with the index in the middle, an audio bank
// of BANK_MIB MiB, and a sound pair whose data is DAT_MIB MiB.
//
//   drevmark-bench-folder FOLDER EDITION ENTRIES ARCHIVE_MIB BANK_MIB DAT_MIB
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/game_folder.h"

using namespace fixture;

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

/// Appends `size` bytes of a repeating pattern, written a block at a time.
void AddFiller(std::ofstream& out, std::uint64_t size, std::uint32_t seed) {
  static const Bytes block = Pattern(kMiB, 99);
  Bytes first = Pattern(64, seed);  // so fillers differ from one another
  std::uint64_t head = std::min<std::uint64_t>(size, first.size());
  out.write(reinterpret_cast<const char*>(first.data()), static_cast<std::streamsize>(head));
  for (std::uint64_t done = head; done < size;) {
    std::uint64_t step = std::min<std::uint64_t>(size - done, block.size());
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(step));
    done += step;
  }
}

void WriteFiller(const std::filesystem::path& path, std::uint64_t size, std::uint32_t seed) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  AddFiller(out, size, seed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(
        stderr,
        "usage: drevmark-bench-folder FOLDER EDITION ENTRIES ARCHIVE_MIB BANK_MIB DAT_MIB\n");
    return 2;
  }
  std::filesystem::path folder = argv[1];
  int version = std::atoi(argv[2]);
  std::size_t entries = std::strtoul(argv[3], nullptr, 10);
  std::uint64_t archive = std::strtoull(argv[4], nullptr, 10) * kMiB;
  std::uint64_t bank = std::strtoull(argv[5], nullptr, 10) * kMiB;
  std::uint64_t dat = std::strtoull(argv[6], nullptr, 10) * kMiB;

  const std::uint16_t format = 0x5031;
  Bytes index = SampleIndex({0x0100, 0x0300, 0x0B00}, entries, format, 3).Build();
  WriteFile(folder / ExecutableOf(version), {'M', 'Z'});
  if (version == 2002) {
    // Head, a directory of three members, then the members: filler, the index, filler.
    const std::string names[] = {"audcrowd.dat", "audpbpe.idx", "audmusic.dat"};
    std::uint64_t directory = 16;
    for (const auto& n : names) directory += 9 + n.size();
    std::uint64_t fillers =
        archive > directory + index.size() ? archive - directory - index.size() : 0;
    std::uint64_t sizes[] = {fillers / 2, index.size(), fillers - fillers / 2};
    Bytes head = {'B', 'I', 'G', 'F'};
    AddBE32(head, static_cast<std::uint32_t>(directory + sizes[0] + sizes[1] + sizes[2]));
    AddBE32(head, 3);
    AddBE32(head, 0x10);
    std::uint64_t at = directory;
    for (int i = 0; i < 3; ++i) {
      AddBE32(head, static_cast<std::uint32_t>(at));
      AddBE32(head, static_cast<std::uint32_t>(sizes[i]));
      Add(head, names[i]);
      head.push_back(0);
      at += sizes[i];
    }
    std::filesystem::create_directories(folder / "required");
    std::ofstream out(folder / PbpContainerOf(version), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()),
              static_cast<std::streamsize>(head.size()));
    AddFiller(out, sizes[0], 1);
    out.write(reinterpret_cast<const char*>(index.data()),
              static_cast<std::streamsize>(index.size()));
    AddFiller(out, sizes[2], 2);
  } else {
    WriteFile(folder / PbpContainerOf(version), index);
  }
  WriteFiller(folder / kPbpBank, bank, 3);
  WriteFile(folder / "sounds/goal.hdr", Header(format, 0, 32));
  WriteFiller(folder / "sounds/goal.dat", dat, 4);
  return 0;
}
