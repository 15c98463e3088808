// Writes a plausible game folder for one edition, for the demo and for trying the tools
// out: the game executable, a play-by-play bank with several categories and a few hundred
// sounds, a rink-speech bank, on NHL 2002 the archive that holds both indexes between
// other members, two sound pairs to import and a WAV to add. The sounds hold real content
// (recognised headers, EA-XA streams of synthetic sounds); with --made-up they hold
// patterned bytes instead, as sounds of a layout drevbank does not recognise look. With
// --microtalk the play-by-play bank's last category holds MicroTalk sounds made of the
// reference vectors' bytes: those of tests/fixtures/microtalk, which the build embeds in the
// program, or those of a folder VECTORS of the same files. With --german the folder also
// holds a German play-by-play bank of as many sounds (other content), on the editions that
// have one: NHL 2002's `audpbpg.idx` in the archive and `pbp/audpbpg.big`. A large bank
// keeps category 1's numbers below 800 and category 3's from 800 on, as the games decide
// between them by the number.
//
//   drevmark-sample FOLDER EDITION [--made-up] [--sounds N] [--german] [--microtalk [VECTORS]]
//       EDITION: 2000, 2001, 2002 or 2003; N: the play-by-play sounds (300 when not given)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/sample_folder.h"
#include "support/sample_sounds.h"
#include "tools/microtalk_vectors.h"

namespace {

/// The embedded vector file called `name`.
fixture::Bytes EmbeddedVector(const std::string& name) {
  for (const tools::vectors::File& file : tools::vectors::kFiles) {
    if (file.name == name) return fixture::Bytes(file.bytes.begin(), file.bytes.end());
  }
  throw std::runtime_error("the vector " + name + " is not embedded in this program");
}

}  // namespace

int main(int argc, char** argv) {
  bool madeUp = false, usage = argc < 3, withMicroTalk = false, german = false;
  std::filesystem::path microTalk;  // the vectors' folder; empty: the embedded vectors
  fixture::SampleCounts counts{300, 60};
  for (int i = 3; i < argc && !usage; ++i) {
    if (std::strcmp(argv[i], "--made-up") == 0) {
      madeUp = true;
    } else if (std::strcmp(argv[i], "--sounds") == 0 && i + 1 < argc) {
      counts.pbp = static_cast<std::size_t>(std::atol(argv[++i]));
      usage = counts.pbp < 12 || counts.pbp > 20000;
    } else if (std::strcmp(argv[i], "--german") == 0) {
      german = true;
    } else if (std::strcmp(argv[i], "--microtalk") == 0) {
      withMicroTalk = true;
      if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) microTalk = argv[++i];
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr,
                 "usage: drevmark-sample FOLDER EDITION [--made-up] [--sounds 12…20000] "
                 "[--german] [--microtalk [VECTORS]]\n"
                 "  --german: also a German play-by-play bank of as many sounds (NHL 2002)\n"
                 "  --microtalk: the last play-by-play category holds MicroTalk sounds made of "
                 "the\n  reference vectors built into this program, or of those in the folder "
                 "VECTORS\n  (the .hdr and .dat files of tests/fixtures/microtalk)\n");
    return 2;
  }
  std::filesystem::path folder = argv[1];
  int version = std::atoi(argv[2]);
  if (version < 2000 || version > 2003) {
    std::fprintf(stderr, "EDITION must be 2000, 2001, 2002 or 2003\n");
    return 2;
  }
  if (german && version != 2002) {
    std::fprintf(stderr, "--german: NHL %d has no German play-by-play bank; NHL 2002 has one\n",
                 version);
    return 2;
  }
  if (german) counts.german = counts.pbp;
  if (!microTalk.empty() && !std::filesystem::is_directory(microTalk)) {
    std::fprintf(stderr,
                 "--microtalk VECTORS names a folder of MicroTalk reference vectors (the .hdr "
                 "and .dat files of tests/fixtures/microtalk); %s is no folder. Without "
                 "VECTORS the vectors built into this program are used.\n",
                 microTalk.string().c_str());
    return 2;
  }
  fixture::SampleCounts made;
  try {
    std::vector<std::vector<fixture::Bytes>> sounds;
    if (withMicroTalk) {
      sounds = microTalk.empty() ? fixture::MicroTalkSounds(EmbeddedVector)
                                 : fixture::MicroTalkSounds(microTalk);
    }
    made = fixture::WriteSampleFolder(folder, version, !madeUp, counts, sounds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "drevmark-sample: %s\n", error.what());
    return 1;
  }
  const std::string germanText =
      made.german ? ", " + std::to_string(made.german) + " German play-by-play sounds" : "";
  std::printf(
      "NHL %d sample folder in %s: %zu play-by-play sounds%s, %zu rink sounds (%s),\n"
      "sound pairs sounds/goal (play-by-play) and sounds/crowd (rink speech)%s.\n",
      version, folder.string().c_str(), made.pbp, germanText.c_str(), made.rink,
      madeUp ? "made-up content" : "real content", madeUp ? "" : ", a WAV sounds/whistle.wav");
  return 0;
}
