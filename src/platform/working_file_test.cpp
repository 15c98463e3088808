// A working file on an in-memory folder: published, it is the target and nothing else is
// left; not published (a failed rename, an exception, a file replaced by another), it is
// gone; a closed file is removed by its name unless it was handed over.
#include "platform/working_file.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"

namespace platform {
namespace {

using fixture::MemoryFileSystem;
using Bytes = std::vector<unsigned char>;

/// The folder's file names.
std::vector<std::string> Names(const MemoryFileSystem& files) {
  std::vector<std::string> names;
  for (const auto& [name, content] : files.Files()) names.push_back(name);
  return names;
}

TEST(WorkingFile, PublishedItIsTheTargetAndNotPublishedItIsGone) {
  MemoryFileSystem files;
  files.Put("pbp/a.idx", Bytes{1, 2});
  {
    WorkingFile file = WorkingFile::Beside(files, "pbp\\a.idx", "~pv");
    ASSERT_TRUE(file);
    file->WriteExact("xyz", 3);
    ASSERT_TRUE(file.Publish("pbp\\a.idx"));
    EXPECT_FALSE(file);
  }
  EXPECT_EQ(*files.Get("pbp/a.idx"), (Bytes{'x', 'y', 'z'}));
  EXPECT_EQ(Names(files), std::vector<std::string>{"pbp/a.idx"});

  // A rename that fails leaves the file the owner's; leaving the scope deletes it.
  for (long failAt : {2, 3}) {  // the creation counts first, then the write, then the rename
    fixture::FaultyFileSystem faulty(files, failAt);
    try {
      WorkingFile file = WorkingFile::Beside(faulty, "pbp\\a.idx", "~pv");
      ASSERT_TRUE(file);
      file->WriteExact("new", 3);
      if (!file.Publish("pbp\\a.idx")) throw std::runtime_error("not published");
      ADD_FAILURE() << "operation " << failAt << " did not fail";
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(faulty.failed()) << failAt;
    EXPECT_EQ(*files.Get("pbp/a.idx"), (Bytes{'x', 'y', 'z'})) << failAt;
    EXPECT_EQ(Names(files), std::vector<std::string>{"pbp/a.idx"}) << failAt;
  }
}

TEST(WorkingFile, AFileReplacedByAnotherOrNeverReplacingItsTargetIsDeleted) {
  MemoryFileSystem files;
  files.Put("pbp/a.idx", Bytes{1, 2});
  std::unique_ptr<FileStream> target = files.Open("pbp\\a.idx", Access::ReadWrite);
  WorkingFile first = WorkingFile::BesideOpen(files, *target, "~pv");
  WorkingFile second = WorkingFile::BesideOpen(files, *target, "~pv");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(files.Files().size(), 3u);
  first = std::move(second);  // the first file is no one's any more
  EXPECT_EQ(files.Files().size(), 2u);
  first->WriteExact("z", 1);
  ASSERT_TRUE(first.Replace(target));
  EXPECT_FALSE(first);
  EXPECT_EQ(*files.Get("pbp/a.idx"), (Bytes{'z'}));
  EXPECT_EQ(Names(files), std::vector<std::string>{"pbp/a.idx"});
}

TEST(WorkingFile, AClosedFileIsRemovedByItsNameUnlessHandedOver) {
  MemoryFileSystem files;
  files.Put("pbp/a.big", Bytes{7});
  std::string kept;
  {
    WorkingFile handed = WorkingFile::Beside(files, "pbp\\a.big", "~pc");
    WorkingFile dropped = WorkingFile::Beside(files, "pbp\\a.big", "~pc");
    ASSERT_TRUE(handed && dropped);
    handed->WriteExact("h", 1);
    kept = handed.Close();
    dropped.Close();
    EXPECT_TRUE(handed);
    EXPECT_EQ(files.Files().size(), 3u);
    EXPECT_EQ(handed.Release(), kept);
    EXPECT_FALSE(handed);
  }
  EXPECT_EQ(Names(files), (std::vector<std::string>{"pbp/a.big", MemoryFileSystem::Normal(kept)}));
  EXPECT_EQ(*files.Get(kept), (Bytes{'h'}));

  {
    WorkingFile link = WorkingFile::Closed(files, kept);
    EXPECT_TRUE(link);
    EXPECT_FALSE(WorkingFile::Closed(files, ""));
  }
  EXPECT_EQ(Names(files), std::vector<std::string>{"pbp/a.big"});
}

}  // namespace
}  // namespace platform
