// A sound's loudness for comparisons (its longest take's, decoded) and a category's median,
// on a bank of real sample sounds whose signals are known.
#include "drevbank/sound_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "bank/bank_listing.h"
#include "support/game_setup.h"
#include "support/sample_folder.h"

namespace drevbank {
namespace {

using namespace fixture;

TEST(SoundViewLoudness, ASoundIsItsLongestTakeAndACategoryItsMedian) {
  Game game("", 2003);
  const RealBank pbp = RealSampleBank(SampleCodes(2003), 12, kSamplePbpTag, 1);
  game.pbp = pbp.index;
  game.pbpBank = pbp.audio;
  MemoryFileSystem files;
  game.Put(files);
  ReadBank bank = Read(files, RequireEdition(files), bank::BankKind::PlayByPlay, 'e');
  const std::vector<bank::SoundListing> listed = bank::ListSounds(bank.image, bank.audio->Size());
  ASSERT_EQ(listed.size(), pbp.index.sounds.size());

  // What each sound's longest signal measures before it was encoded: the PCM sound gives it
  // exactly, EA-XA tones to a thousandth, EA-XA noise bursts up to a tenth less.
  std::map<std::uint16_t, std::vector<std::optional<double>>> byCode;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const auto signals = SampleSignals(i, 1);
    const auto longest =
        std::max_element(signals.begin(), signals.end(),
                         [](const auto& a, const auto& b) { return a.size() < b.size(); });
    const std::optional<double> expected = sound::MeasureLoudness(*longest, kSampleRate).lufs;
    const std::optional<double> measured = SoundLoudness(bank, listed[i]);
    SCOPED_TRACE("sound " + std::to_string(listed[i].number));
    ASSERT_EQ(measured.has_value(), expected.has_value());
    if (expected) {
      EXPECT_NEAR(*measured, *expected, 0.15);
    }
    byCode[listed[i].code].push_back(measured);
  }
  ASSERT_GE(byCode.size(), 2u);
  for (const auto& [code, loudness] : byCode) {
    SCOPED_TRACE("category code " + std::to_string(code));
    EXPECT_EQ(CategoryMedianLoudness(bank, code), sound::MedianLoudness(loudness));
  }
  EXPECT_FALSE(CategoryMedianLoudness(bank, 0x0700));  // no sound in that category
}

}  // namespace
}  // namespace drevbank
