// Writes a plausible game folder for one edition, for the demo and for trying the tool
// out: the game executable, a play-by-play bank with several categories and a few hundred
// sounds, a rink-speech bank, on NHL 2002 the archive that holds both indexes between
// other members, and two sound pairs to import.
//
//   drevmark-sample FOLDER EDITION      (EDITION: 2000, 2001, 2002 or 2003)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/game_folder.h"

using namespace fixture;

namespace {

constexpr std::uint16_t kPbpFormat = 0x5031;
constexpr std::uint16_t kRinkFormat = 0x5231;

Bytes BankFor(const IndexModel& index, std::uint32_t seed) {
  std::uint32_t end = index.sounds.empty() ? 0 : index.sounds.back().dataOffset + 2000;
  for (const Sound& s : index.sounds) end = std::max(end, s.dataOffset + 2000);
  return Pattern(end, seed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: drevmark-sample FOLDER EDITION\n");
    return 2;
  }
  std::filesystem::path folder = argv[1];
  int version = std::atoi(argv[2]);
  if (version < 2000 || version > 2003) {
    std::fprintf(stderr, "EDITION must be 2000, 2001, 2002 or 2003\n");
    return 2;
  }

  std::vector<std::uint16_t> pbpCodes = {0x0100, 0x0300, 0x0B00};
  if (version == 2000) pbpCodes = {0x0100, 0x0300, 0x0700, 0x0A00};
  if (version == 2001) pbpCodes = {0x0100, 0x0300, 0x0700, 0x0A00, 0x0B00};
  IndexModel pbp = SampleIndex(pbpCodes, 300, kPbpFormat, 1);
  IndexModel rink = SampleIndex({0x0500}, 60, kRinkFormat, 2);

  Bytes exe = {'M', 'Z'};
  WriteFile(folder / ExecutableOf(version), exe);
  if (version == 2002) {
    VivModel archive;
    archive.members = {{"audcrowd.idx", Pattern(3000, 3)},
                       {"audpbpe.idx", pbp.Build()},
                       {"audrinke.idx", rink.Build()},
                       {"audmusic.dat", Pattern(5000, 4)}};
    WriteFile(folder / PbpContainerOf(version), archive.Build());
  } else {
    WriteFile(folder / PbpContainerOf(version), pbp.Build());
    WriteFile(folder / RinkContainerOf(version), rink.Build());
  }
  WriteFile(folder / kPbpBank, BankFor(pbp, 5));
  WriteFile(folder / kRinkBank, BankFor(rink, 6));
  WriteFile(folder / "sounds/goal.hdr", Header(kPbpFormat, 0, 32));
  WriteFile(folder / "sounds/goal.dat", Pattern(4000, 7));
  WriteFile(folder / "sounds/crowd.hdr", Header(kRinkFormat, 0, 28));
  WriteFile(folder / "sounds/crowd.dat", Pattern(2500, 8));

  std::printf(
      "NHL %d sample folder in %s: %zu play-by-play sounds, %zu rink sounds,\n"
      "sound pairs sounds/goal (play-by-play) and sounds/crowd (rink speech).\n",
      version, folder.string().c_str(), pbp.sounds.size(), rink.sounds.size());
  return 0;
}
