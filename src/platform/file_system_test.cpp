// The platform's file system where two runs meet: a file published only where none exists
// (of several runs at once exactly one succeeds), and opening a file another holder has
// for exclusive use, at once or after waiting for it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/failure.h"
#include "platform/platform.h"
#include "support/temp_folder.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// Reads in binary mode so that the bytes compare exactly, with no line ends translated.
std::string Content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileSystem, PublishNewNeverReplacesAndOneOfManyAtOnceWins) {
  fixture::TempFolder folder;
  std::unique_ptr<FileSystem> files = NewFileSystem(folder.path().string());
  std::ofstream(folder.path() / "lock") << "first";

  // The new file gets a temporary name beside the existing one, so a refused publish leaves the
  // first content untouched.
  std::unique_ptr<FileStream> late = files->CreateBeside("lock", "~pv");
  ASSERT_NE(late, nullptr);
  late->WriteExact("late", 4);
  EXPECT_FALSE(files->PublishNew(late, "lock"));
  ASSERT_NE(late, nullptr) << "a file not published stays the caller's";
  files->Discard(std::move(late));
  EXPECT_EQ(Content(folder.path() / "lock"), "first");

  // Eight runs make the same new name at the same moment: exactly one of them succeeds.
  constexpr int kRuns = 8;
  // All files are made before a thread starts, so that the runs compete only in publishing.
  std::vector<std::unique_ptr<FileStream>> made(kRuns);
  for (auto& file : made) {
    file = files->CreateBeside("fresh", "~pv");
    ASSERT_NE(file, nullptr);
  }
  std::atomic<int> published = 0;
  // Holds the threads back until all are started; otherwise an early one could finish before the
  // others begin and nothing would overlap.
  std::atomic<bool> go = false;
  std::vector<std::thread> runs;
  for (auto& file : made) {
    // Each thread gets the address of its own element; the vector is not resized while they run,
    // so the addresses stay good.
    runs.emplace_back([&, f = &file] {
      while (!go) std::this_thread::yield();
      if (files->PublishNew(*f, "fresh")) ++published;
    });
  }
  go = true;
  for (auto& run : runs) run.join();
  EXPECT_EQ(published, 1);
  // The run that published has a null pointer here, since publishing closes the file; the others
  // still own their temporary files, which must go before the folder is counted.
  for (auto& file : made) {
    if (file) files->Discard(std::move(file));
  }
  EXPECT_TRUE(fs::exists(folder.path() / "fresh"));
  // The two are "lock" from the first part and "fresh" from the race.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 2) << "no file left over";
}

TEST(FileSystem, OpeningAFileHeldForWritingWaitsAsToldThenFailsAsBusy) {
  using namespace std::chrono;
  fixture::TempFolder folder;
  std::ofstream(folder.path() / "bank.idx") << "index";
  // Two separate file system objects on one folder play the two programs, one holding the file and
  // one asking for it.
  std::unique_ptr<FileSystem> holder = NewFileSystem(folder.path().string());
  std::unique_ptr<FileSystem> files = NewFileSystem(folder.path().string());
  std::unique_ptr<FileStream> held = holder->Open("bank.idx", Access::ReadWrite);

  // Without a wait: busy at once.
  EXPECT_THROW(files->Open("bank.idx", Access::ReadWrite), FileBusy);

  struct Case {
    milliseconds limit;
    milliseconds release;  // when the holder lets go; never when zero
    bool opens;
  };
  const Case cases[] = {
      {milliseconds(300), milliseconds(0), false},
      {milliseconds(5000), milliseconds(200), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit.count());
    // The first case still has the file held from above and never releases it, so a new hold is
    // needed only after a case that let go.
    if (!held) held = holder->Open("bank.idx", Access::ReadWrite);
    std::vector<std::string> told;
    files->WaitWhenBusy({c.limit, [&](const std::string& shown) { told.push_back(shown); }});
    std::thread release;
    if (c.release.count() > 0) {
      // From here until the join only this thread touches the held stream, so the two threads need
      // no lock.
      release = std::thread([&] {
        std::this_thread::sleep_for(c.release);
        held.reset();
      });
    }
    const auto start = steady_clock::now();
    if (c.opens) {
      EXPECT_NE(files->Open("bank.idx", Access::ReadWrite), nullptr);
    } else {
      try {
        files->Open("bank.idx", Access::ReadWrite);
        ADD_FAILURE() << "opened a file another holder has";
      } catch (const FileBusy& busy) {
        EXPECT_STREQ(busy.Name(), "FileOpenError");
        EXPECT_NE(std::string(busy.what()).find("in use by another program"), std::string::npos);
      }
      // Failing sooner than the limit would mean that the wait was cut short.
      EXPECT_GE(steady_clock::now() - start, c.limit);
    }
    // Joined before the checks below, because an ASSERT that fails returns at once and destroying
    // a running thread object ends the program.
    if (release.joinable()) release.join();
    ASSERT_EQ(told.size(), 1u) << "told once that it waits";
    EXPECT_EQ(told[0], files->DisplayForm("bank.idx"));
  }
  // The callback set last refers to a vector that died with its loop pass, so it is replaced here.
  files->WaitWhenBusy({});
}

}  // namespace
