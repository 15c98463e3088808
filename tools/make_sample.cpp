// Writes a plausible game folder for one edition, for the demo and for trying the tools
// out: the game executable, a play-by-play bank with several categories and a few hundred
// sounds, a rink-speech bank, on NHL 2002 the archive that holds both indexes between
// other members, two sound pairs to import and a WAV to add. The sounds hold real content
// (recognised headers, EA-XA streams of synthetic sounds); with --made-up they hold
// patterned bytes instead, as sounds of a layout drevbank does not recognise look.
//
//   drevmark-sample FOLDER EDITION [--made-up]      (EDITION: 2000, 2001, 2002 or 2003)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/sample_folder.h"

int main(int argc, char** argv) {
  const bool madeUp = argc == 4 && std::strcmp(argv[3], "--made-up") == 0;
  if (argc != 3 && !madeUp) {
    std::fprintf(stderr, "usage: drevmark-sample FOLDER EDITION [--made-up]\n");
    return 2;
  }
  std::filesystem::path folder = argv[1];
  int version = std::atoi(argv[2]);
  if (version < 2000 || version > 2003) {
    std::fprintf(stderr, "EDITION must be 2000, 2001, 2002 or 2003\n");
    return 2;
  }
  const fixture::SampleCounts counts = fixture::WriteSampleFolder(folder, version, !madeUp);
  std::printf(
      "NHL %d sample folder in %s: %zu play-by-play sounds, %zu rink sounds (%s),\n"
      "sound pairs sounds/goal (play-by-play) and sounds/crowd (rink speech)%s.\n",
      version, folder.string().c_str(), counts.pbp, counts.rink,
      madeUp ? "made-up content" : "real content", madeUp ? "" : ", a WAV sounds/whistle.wav");
  return 0;
}
