/*
 * Checks gap opening at two levels: the zero writer and the one-pass copy on memory streams, where
 * writes and reads can be counted, and ExpandStream on real files in a temporary folder. The file
 * tests share a fixture that holds a 1,000-byte container open, and they compare it with an
 * expected content assembled by hand. They also look for working files left in the folder, both
 * after a publish and after a copy is dropped or refused.
 */
#include "bank/expand_stream.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/memory_stream.h"
#include "platform/platform.h"
#include "support/bytes.h"
#include "support/temp_folder.h"

namespace bank {
namespace {

using fixture::Bytes;

TEST(WriteZeros, WritesWholeBlocksThenTheRest) {
  const unsigned char zeros[65536] = {};
  // The number of writes shows the blocking: 3 * 65536 + 5 bytes take three whole blocks and one
  // write of 5, an exact block has no remainder write, and a count of 0 writes nothing.
  struct Case {
    std::int64_t count;
    int writes;
  } cases[] = {{16, 1}, {65536, 1}, {65537, 2}, {3 * 65536 + 5, 4}, {0, 0}};
  for (const Case& c : cases) {
    // The stream starts with one byte of content, which shows that zeros go to the current
    // position and overwrite nothing before it.
    platform::MemoryStream stream({9});
    stream.Seek(0, platform::SeekOrigin::End);
    WriteZeros(stream, zeros, 65535, c.count);
    EXPECT_EQ(stream.writes, c.writes) << c.count;
    EXPECT_EQ(stream.Size(), 1 + static_cast<std::uint64_t>(c.count));
    EXPECT_EQ(stream.Bytes()[0], 9);
  }
}

TEST(CopyWithGaps, OpensEveryGapInOnePass) {
  Bytes source = fixture::Pattern(3 * (1 << 20) + 17, 1);  // several copy blocks
  platform::MemoryStream from(source);
  platform::MemoryStream to;
  // Covers the start, the end and two gaps at one position. The pair at 100 must come out as one
  // run of 16 + 5 = 21 zeros, with no source byte between them.
  const Gap gaps[] = {{0, 3}, {100, 16}, {100, 5}, {source.size(), 7}};
  CopyWithGaps(from, to, gaps);
  Bytes expected(3, 0);
  expected.insert(expected.end(), source.begin(), source.begin() + 100);
  expected.insert(expected.end(), 21, 0);
  expected.insert(expected.end(), source.begin() + 100, source.end());
  expected.insert(expected.end(), 7, 0);
  EXPECT_EQ(to.Bytes(), expected);
  // A cap on reads catches a copy that goes over the source again for each gap.
  EXPECT_LE(from.reads, 5);
}

class ExpandStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::WriteFile(folder.path() / "data" / "bank.idx", original);
    container = files.Open("data\\bank.idx", platform::Access::ReadWrite);
  }
  /// The container's file, read through the open stream: it is held for exclusive use.
  Bytes OnDisk() {
    Bytes bytes(container->Size());
    container->Seek(0, platform::SeekOrigin::Begin);
    container->ReadExact(bytes.data(), bytes.size());
    return bytes;
  }

  // Declaration order matters: members are destroyed in reverse, so the container closes before
  // the file system and the folder go, and the reference `files` is bound after `owned` is set.
  fixture::TempFolder folder;
  std::unique_ptr<platform::FileSystem> owned = platform::NewFileSystem(folder.path().string());
  platform::FileSystem& files = *owned;
  Bytes original = fixture::Pattern(1000, 2);
  std::unique_ptr<platform::FileStream> container;
};

/// A gap of `count` zeros at `position`.
platform::WorkingFile Expand(platform::FileSystem& files, platform::FileStream& container,
                             std::int64_t position, std::int64_t count) {
  // The fields left out keep their defaults, so the gap removes nothing and is filled with zeros.
  const Gap gap{static_cast<std::uint64_t>(position), static_cast<std::uint64_t>(count)};
  return ExpandStream(files, container, "~pv", std::span<const Gap>(&gap, 1));
}

TEST_F(ExpandStreamTest, GapInsideTheFileLeavesTheContainerUntilPublished) {
  platform::WorkingFile copy = Expand(files, *container, 10, 16);
  ASSERT_TRUE(copy);
  // Until Replace is called the new content exists only in the working file, of which there must
  // be exactly one.
  EXPECT_EQ(OnDisk(), original);
  ASSERT_EQ(folder.WorkingFiles("data").size(), 1u);
  ASSERT_TRUE(copy.Replace(container));
  Bytes expected(original.begin(), original.begin() + 10);
  expected.insert(expected.end(), 16, 0);
  expected.insert(expected.end(), original.begin() + 10, original.end());
  EXPECT_EQ(OnDisk(), expected);
  EXPECT_TRUE(folder.WorkingFiles("data").empty());
  // The caller's stream now reads the new content.
  EXPECT_EQ(container->Size(), expected.size());
}

TEST_F(ExpandStreamTest, CasesOfPositionAndCount) {
  struct Case {
    std::int64_t position, count;
    // The content is 1,000 bytes long, so position 1000 is still valid and appends, while 1001
    // lies past the end and is refused. A count of 0 still yields a working file, an unchanged
    // copy.
    bool ok;
  } cases[] = {{0, 5, true}, {1000, 5, true}, {500, 0, true}, {1001, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + "+" + std::to_string(c.count));
    platform::WorkingFile copy = Expand(files, *container, c.position, c.count);
    EXPECT_EQ(static_cast<bool>(copy), c.ok);
    if (!c.ok) {
      // The refusal must come before a working file is made, so none may be found.
      EXPECT_TRUE(folder.WorkingFiles("data").empty());
      continue;
    }
    Bytes expected(original.begin(), original.begin() + c.position);
    expected.insert(expected.end(), static_cast<std::size_t>(c.count), 0);
    expected.insert(expected.end(), original.begin() + c.position, original.end());
    Bytes working(copy->Size());
    copy->Seek(0, platform::SeekOrigin::Begin);
    copy->ReadExact(working.data(), working.size());
    EXPECT_EQ(working, expected);
    // Not published: the working file goes away with it.
  }
  EXPECT_EQ(OnDisk(), original);
  EXPECT_TRUE(folder.WorkingFiles("data").empty());
}

TEST_F(ExpandStreamTest, NoWorkingFileWhereTheFolderCannotBeWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "folder permissions are POSIX";
#else
  // Root is not bound by the permission bits, so the expected failure would not occur.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
#endif
  // Read and search rights stay, and only the right to create files in the folder is withdrawn.
  std::filesystem::permissions(folder.path() / "data", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_exec);
  EXPECT_FALSE(Expand(files, *container, 10, 16));
  // Write permission is given back so that the folder's files can be deleted again.
  std::filesystem::permissions(folder.path() / "data", std::filesystem::perms::owner_all);
}

TEST_F(ExpandStreamTest, ABackupNameLeftByAnEarlierRunBlocksNothing) {
  // A neighbour with a similar name must neither stop the replacement nor be changed by it. The
  // container grows from 1,000 to 1,016 bytes while these three bytes stay as they were.
  fixture::WriteFile(folder.path() / "data" / "bank.idx2", {1, 2, 3});
  platform::WorkingFile copy = Expand(files, *container, 10, 16);
  ASSERT_TRUE(copy);
  ASSERT_TRUE(copy.Replace(container));
  EXPECT_EQ(OnDisk().size(), 1016u);
  EXPECT_EQ(fixture::ReadFile(folder.path() / "data" / "bank.idx2"), (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace bank
