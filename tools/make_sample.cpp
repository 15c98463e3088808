// Writes a plausible game folder for one edition, for the demo and for trying the tools
// out: the game executable, a play-by-play bank with several categories and a few hundred
// sounds, a rink-speech bank, on NHL 2002 the archive that holds both indexes between
// other members, two sound pairs to import and a WAV to add. The sounds hold real content
// (recognised headers, EA-XA streams of synthetic sounds); with --made-up they hold
// patterned bytes instead, as sounds of a layout drevbank does not recognise look. With
// --microtalk the play-by-play bank's last category holds MicroTalk sounds made of the
// reference vectors' bytes (tests/fixtures/microtalk).
//
//   drevmark-sample FOLDER EDITION [--made-up] [--sounds N] [--microtalk VECTORS]
//       EDITION: 2000, 2001, 2002 or 2003; N: the play-by-play sounds (300 when not given)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/sample_folder.h"

int main(int argc, char** argv) {
  bool madeUp = false, usage = argc < 3;
  std::filesystem::path microTalk;
  fixture::SampleCounts counts{300, 60};
  for (int i = 3; i < argc && !usage; ++i) {
    if (std::strcmp(argv[i], "--made-up") == 0) {
      madeUp = true;
    } else if (std::strcmp(argv[i], "--sounds") == 0 && i + 1 < argc) {
      counts.pbp = static_cast<std::size_t>(std::atol(argv[++i]));
      usage = counts.pbp < 12 || counts.pbp > 20000;
    } else if (std::strcmp(argv[i], "--microtalk") == 0 && i + 1 < argc) {
      microTalk = argv[++i];
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr,
                 "usage: drevmark-sample FOLDER EDITION [--made-up] [--sounds 12…20000] "
                 "[--microtalk VECTORS]\n");
    return 2;
  }
  std::filesystem::path folder = argv[1];
  int version = std::atoi(argv[2]);
  if (version < 2000 || version > 2003) {
    std::fprintf(stderr, "EDITION must be 2000, 2001, 2002 or 2003\n");
    return 2;
  }
  const fixture::SampleCounts made =
      fixture::WriteSampleFolder(folder, version, !madeUp, counts, microTalk);
  std::printf(
      "NHL %d sample folder in %s: %zu play-by-play sounds, %zu rink sounds (%s),\n"
      "sound pairs sounds/goal (play-by-play) and sounds/crowd (rink speech)%s.\n",
      version, folder.string().c_str(), made.pbp, made.rink,
      madeUp ? "made-up content" : "real content", madeUp ? "" : ", a WAV sounds/whistle.wav");
  return 0;
}
