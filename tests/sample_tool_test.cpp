// The sample tool's folders: large banks numbered as the games number them, and NHL 2002's
// German play-by-play bank.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/run_tool.h"
#include "support/sample_folder.h"
#include "support/temp_folder.h"

namespace fixture {
namespace {

namespace fs = std::filesystem;

/// Every edition's categories, at sizes up to the tool's largest: category 1's numbers stay
/// below 800 and category 3's from 800 on (the play-by-play bank's number decides between
/// them), every number is unique in its category, and the bank holds every sound asked for.
TEST(SampleTool, LargeBanksKeepTheSplitAtEightHundred) {
  for (int version : {2000, 2001, 2002, 2003}) {
    for (std::size_t count : {std::size_t{12}, std::size_t{1500}, std::size_t{20000}}) {
      SCOPED_TRACE(std::to_string(version) + ", " + std::to_string(count) + " sounds");
      const IndexModel index = SampleIndex(SampleCodes(version), count, kSamplePbpTag, 1);
      ASSERT_EQ(index.sounds.size(), count);
      std::map<std::uint16_t, std::set<std::uint16_t>> numbers;
      for (const Sound& s : index.sounds) {
        if (s.code == 0x0100) {
          EXPECT_LT(s.id, 800) << s.id;
        } else if (s.code == 0x0300) {
          EXPECT_GE(s.id, 800) << s.id;
        }
        EXPECT_TRUE(numbers[s.code].insert(s.id).second) << "twice: " << s.id;
      }
      // No number is both a category-1 and a category-3 sound's.
      for (std::uint16_t n : numbers[0x0100]) EXPECT_EQ(numbers[0x0300].count(n), 0u) << n;
    }
  }
}

/// --german gives NHL 2002 a German play-by-play bank of as many sounds as the English one,
/// which drevbank reads and verify finds whole; an edition without one refuses it.
TEST(SampleTool, GermanMakesNhl2002sGermanBank) {
  TempFolder made;
  ToolResult r =
      RunCommand(made.path(), HelperCommand("drevmark-sample", {"game", "2002", "--german"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("300 play-by-play sounds, 300 German play-by-play sounds"),
            std::string::npos)
      << r.out;
  const fs::path game = made.path() / "game";
  EXPECT_TRUE(fs::is_regular_file(game / kGermanPbpBank));
  r = RunBank(game, {"list", "pbp", "--lang", "g"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("(audpbpg.idx), 300 sounds"), std::string::npos) << r.out;
  r = RunBank(game, {"verify"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(LfLines(r.out).find("NHL 2002: 0 errors, 0 warnings\n"), std::string::npos) << r.out;
  // The German bank's content is its own, not a copy of the English bank's.
  EXPECT_NE(ReadFile(game / kGermanPbpBank), ReadFile(game / kPbpBank));

  for (const char* version : {"2000", "2001", "2003"}) {
    SCOPED_TRACE(version);
    r = RunCommand(made.path(), HelperCommand("drevmark-sample", {"other", version, "--german"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("has no German play-by-play bank"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(made.path() / "other"));
  }
}

}  // namespace
}  // namespace fixture
