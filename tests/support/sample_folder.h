/// A plausible game folder for one edition, for the demo, for trying the tools out and for
/// tests: the game executable, a play-by-play bank with several categories and a few hundred
/// sounds, a rink-speech bank, on NHL 2002 the archive that holds both indexes between other
/// members, two sound pairs to import and a WAV to add. With real content the sounds hold
/// recognised group headers and EA-XA streams of short synthetic sounds (tones, chirps,
/// noise bursts; some with two or three variations; one PCM stream); with made-up content
/// their headers and data are patterned bytes, as the games' other layouts look to drevbank.
#pragma once

#include <cstddef>
#include <filesystem>

#include "support/game_folder.h"

namespace fixture {

inline constexpr std::uint16_t kSamplePbpTag = 0x5031;
inline constexpr std::uint16_t kSampleRinkTag = 0x5231;
inline constexpr std::uint32_t kSampleRate = 22050;

struct SampleCounts {
  std::size_t pbp = 0;
  std::size_t rink = 0;
  /// The German play-by-play bank's sounds, made as the English one's with other content;
  /// 0: no German bank. Only NHL 2002 has one (`audpbpg.idx` in the archive,
  /// `pbp/audpbpg.big`).
  std::size_t german = 0;
};

/// Writes the folder; `realContent` chooses the kind of sounds, `counts` how many each bank
/// holds (a few hundred and sixty when not given). With `microTalkVectors` (a folder of the
/// MicroTalk reference vectors) the play-by-play bank's last category holds MicroTalk sounds
/// made of the vectors' bytes, the other categories EA-XA as always. Raises
/// `std::runtime_error` for German sounds on an edition without a German bank.
SampleCounts WriteSampleFolder(const std::filesystem::path& folder, int version,
                               bool realContent = true, SampleCounts counts = {300, 60},
                               const std::filesystem::path& microTalkVectors = {});
/// The same with the MicroTalk sounds given (as `MicroTalkSounds` gives them; none: EA-XA only).
SampleCounts WriteSampleFolder(const std::filesystem::path& folder, int version, bool realContent,
                               SampleCounts counts,
                               const std::vector<std::vector<Bytes>>& microTalk);

/// A bank of real sounds: the index model and the audio bank, `count` sounds spread over
/// `codes` as `SampleIndex` spreads them, each category's headers tagged `tag`.
struct RealBank {
  IndexModel index;
  Bytes audio;
};
/// With `microTalk` (sounds as `MicroTalkSounds` gives them), the sounds of the last of
/// `codes` take those sounds in turn.
RealBank RealSampleBank(const std::vector<std::uint16_t>& codes, std::size_t count,
                        std::uint16_t tag, std::uint32_t seed,
                        const std::vector<std::vector<Bytes>>& microTalk = {});

/// The play-by-play category codes of an edition's sample bank.
std::vector<std::uint16_t> SampleCodes(int version);

/// The signals of the `i`-th sound of a real sample bank made with `seed`, one per
/// variation: EA-XA streams of them, but for the sound with `i` 2, which holds 16-bit PCM.
std::vector<std::vector<std::int16_t>> SampleSignals(std::size_t i, std::uint32_t seed);

}  // namespace fixture
