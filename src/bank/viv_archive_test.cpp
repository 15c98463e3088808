/*
 * Checks the VIV directory code against archives that `VivModel` builds in memory. Lookups are
 * compared with the model's own offsets and sizes, and damaged archives must raise a `Failure`.
 * Directory updates are checked by applying the patches and comparing the result with a model laid
 * out afresh at the new size, so the expected bytes do not come from the code under test.
 */
#include "bank/viv_archive.h"

#include <gtest/gtest.h>

#include "platform/byte_order.h"
#include "platform/failure.h"
#include "platform/memory_stream.h"
#include "support/game_folder.h"

namespace bank {
namespace {

using fixture::Bytes;
using fixture::VivModel;

// The fourth name has 50 characters, the longest the reader takes, so it fills its part of the
// window with no zero byte inside it.
VivModel Archive() {
  VivModel model;
  model.members = {{"audcrowd.idx", fixture::Pattern(40, 1)},
                   {"audpbpe.idx", fixture::Pattern(100, 2)},
                   {"audrinke.idx", fixture::Pattern(30, 3)},
                   {std::string(50, 'n'), fixture::Pattern(20, 4)}};
  return model;
}

TEST(SwapBytes32, ReversesTheBytes) {
  EXPECT_EQ(platform::SwapBytes32(0x11223344u), 0x44332211u);
  EXPECT_EQ(platform::SwapBytes32(platform::SwapBytes32(0xDEADBEEFu)), 0xDEADBEEFu);
}

TEST(LocateIndex, FindsTheMemberByItsExactName) {
  VivModel model = Archive();
  platform::MemoryStream archive(model.Build());
  struct Case {
    std::string name;
    // The position in `members`, or none where the lookup must fail: other letter case, a name cut
    // short and a name one letter off.
    std::optional<std::size_t> member;
  } cases[] = {{"audcrowd.idx", 0},           {"audpbpe.idx", 1},
               {"audrinke.idx", 2},           {std::string(50, 'n'), 3},
               {"AUDPBPE.IDX", std::nullopt}, {"audpbpe.id", std::nullopt},
               {"audpbpg.idx", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = LocateIndex(archive, c.name, "required/audgame.viv");
    ASSERT_EQ(found.has_value(), c.member.has_value());
    if (!found) continue;
    EXPECT_EQ(found->MemberOffset, model.OffsetOf(*c.member));
    EXPECT_EQ(found->MemberSize, model.members[*c.member].data.size());
  }
}

TEST(LocateIndex, NoMemberWhenTheCountIsBelowOne) {
  // The records are still in the archive, so only the count keeps them from being found.
  for (std::int32_t count : {0, -1}) {
    VivModel model = Archive();
    model.countOverride = count;
    platform::MemoryStream archive(model.Build());
    EXPECT_FALSE(LocateIndex(archive, "audcrowd.idx", "a").has_value());
  }
}

TEST(ReadVivDirectory, DamagedArchivesAreFailuresNotCrashes) {
  VivModel huge = Archive();
  // The walk has to fail on the archive's own bounds long before it reaches this count.
  huge.countOverride = 1000000000;
  Bytes hugeBytes = huge.Build();
  Bytes shortHead = Archive().Build();
  shortHead.resize(10);
  Bytes cutDirectory = Archive().Build();
  // Long enough for the 16-byte head, but the first 58-byte window would end at 74.
  cutDirectory.resize(40);
  for (const Bytes* bytes : {&hugeBytes, &shortHead, &cutDirectory}) {
    platform::MemoryStream archive(*bytes);
    EXPECT_THROW(ReadVivDirectory(archive, "required/audgame.viv"), platform::Failure);
  }
}

TEST(UpdateVivDirectory, GrowsTheIndexMovesLaterMembersLeavesEarlierOnes) {
  for (std::size_t index = 0; index < 4; ++index) {
    SCOPED_TRACE("index member " + std::to_string(index));
    VivModel model = Archive();
    platform::MemoryStream archive(model.Build());
    VivDirectory directory = ReadVivDirectory(archive, "a");
    ASSERT_EQ(directory.entries.size(), 4u);
    // An import adds a 16-byte entry and the sound's header to an index, here a header of 24
    // bytes.
    const std::uint32_t growth = 16 + 24;
    std::vector<BytePatch> patches = UpdateVivDirectory(directory, model.OffsetOf(index), growth);
    // Expected: the archive laid out again with the index member grown.
    VivModel grown = model;
    grown.members[index].data.resize(grown.members[index].data.size() + growth);
    Bytes expected = grown.Build();
    // The patches leave member data where it is, so only the bytes before the first member can
    // match. That boundary is the same in both layouts because the names are unchanged.
    expected.resize(model.OffsetOf(0));  // head and directory only
    WritePatches(archive, patches);
    Bytes after = archive.Bytes();
    after.resize(model.OffsetOf(0));
    EXPECT_EQ(after, expected);
    // The head plus one patch for each member from the index on.
    EXPECT_EQ(patches.size(), 1 + (4 - index));
  }
}

TEST(UpdateVivDirectory, ArchiveSizeGrowsFromItsStoredValue) {
  VivModel model = Archive();
  model.archiveSizeOverride = 0xFFFFFFF0u;  // a wrong stored size still grows by G, 32-bit
  platform::MemoryStream archive(model.Build());
  VivDirectory directory = ReadVivDirectory(archive, "a");
  auto patches = UpdateVivDirectory(directory, model.OffsetOf(1), 0x20);
  // The first patch is the head, with the size at byte 4: 0xFFFFFFF0 + 0x20 wraps to 0x10.
  EXPECT_EQ(platform::GetBE32(patches[0].bytes.data() + 4), 0x10u);
}

}  // namespace
}  // namespace bank
