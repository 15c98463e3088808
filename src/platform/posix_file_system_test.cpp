// Names that differ from the disk's only in case are found through a listing of their folder
// that is made once and kept: the files this file system makes or removes are noted in it,
// and a change by another program (a newer folder time) makes it listed again. A replaced
// file left without a name is closed at once, or kept open until the run's last act. A file
// replaced under its name while its lock is awaited is opened again.
#ifndef _WIN32
#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/failure.h"
#include "support/temp_folder.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

/// Sets the folder's time an hour back, so that any later change to it shows as newer even
/// where the clock is coarse.
void Age(const fs::path& folder) {
  fs::last_write_time(folder, fs::last_write_time(folder) - std::chrono::hours(1));
}

/// Writes `path` through the file system as the tool writes its files.
void Write(FileSystem& files, const std::string& path, bool later) {
  std::unique_ptr<FileStream> file = files.CreateBeside(path, "~pv");
  ASSERT_NE(file, nullptr);
  file->WriteExact("abc", 3);
  ASSERT_TRUE(later ? files.PublishLater(file, path) : files.Publish(file, path));
}

TEST(PosixFileSystem, FindsNamesIgnoringCaseThroughAListingKeptUpToDate) {
  fixture::TempFolder folder;
  fs::create_directories(folder.path() / "Out");
  Touch(folder.path() / "Out" / "Old.DAT");
  Age(folder.path() / "Out");
  PosixFileSystem files(folder.path().string());

  // Exactly as written, and in another case (which lists the folder).
  EXPECT_TRUE(files.FileExists("Out\\Old.DAT"));
  EXPECT_TRUE(files.FileExists("out\\old.dat"));
  EXPECT_EQ(files.Locate("OUT\\OLD.dat"), folder.path().string() + "/Out/Old.DAT");
  EXPECT_FALSE(files.FileExists("out\\new.dat"));

  // What this file system writes, publishes (flushed or not) and removes, it knows without
  // listing again.
  Write(files, "out\\New.DAT", false);
  Write(files, "out\\Later.HDR", true);
  EXPECT_TRUE(files.FileExists("OUT\\new.dat"));
  EXPECT_TRUE(files.FileExists("out\\later.hdr"));
  EXPECT_TRUE(fs::exists(folder.path() / "Out" / "Later.HDR"));
  EXPECT_TRUE(files.Remove("out\\NEW.dat"));
  EXPECT_FALSE(files.FileExists("out\\new.dat"));
  EXPECT_FALSE(fs::exists(folder.path() / "Out" / "New.DAT"));
  EXPECT_TRUE(files.FlushFiles("out"));

  // Another program's changes: a file made and one removed behind the tool's back.
  Age(folder.path() / "Out");
  EXPECT_FALSE(files.FileExists("out\\other.txt"));
  Touch(folder.path() / "Out" / "OTHER.txt");
  EXPECT_TRUE(files.FileExists("out\\other.txt"));
  Age(folder.path() / "Out");
  EXPECT_TRUE(files.FileExists("out\\old.dat"));
  fs::remove(folder.path() / "Out" / "Old.DAT");
  EXPECT_FALSE(files.FileExists("out\\old.dat"));

  // Two names alike but for case: removing one leaves the other found.
  Touch(folder.path() / "Out" / "twin.wav");
  Touch(folder.path() / "Out" / "TWIN.wav");
  Age(folder.path() / "Out");
  EXPECT_TRUE(files.FileExists("out\\Twin.wav"));
  EXPECT_TRUE(files.Remove("out\\twin.wav"));
  EXPECT_TRUE(files.FileExists("out\\Twin.wav"));
  EXPECT_EQ(files.Locate("out\\Twin.wav"), folder.path().string() + "/Out/TWIN.wav");
}

/// How many of this process's descriptors lead to the file that had the path `native` and no
/// longer has that name.
int OpenWithoutName(const fs::path& native) {
  int count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target.string() == native.string() + " (deleted)") ++count;
  }
  return count;
}

TEST(PosixFileSystem, AReplacedFileLeftWithoutANameIsClosedAtOnceOrWhenDeferredLast) {
  for (bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred" : "at once");
    fixture::TempFolder folder;
    const fs::path root = fs::canonical(folder.path());
    Touch(root / "bank.idx");
    // A file with a second name: replacing it gives back no space, so it is closed at once.
    Touch(root / "linked.idx");
    fs::create_hard_link(root / "linked.idx", root / "second.idx");
    PosixFileSystem files(root.string());
    if (deferred) files.DeferFreeing();
    for (const char* name : {"bank.idx", "linked.idx"}) {
      std::unique_ptr<FileStream> target = files.Open(name, Access::ReadWrite);
      std::unique_ptr<FileStream> replacement = files.CreateBeside(name, "~pv");
      ASSERT_NE(replacement, nullptr);
      replacement->WriteExact("new", 3);
      ASSERT_TRUE(files.Replace(target, replacement));
      EXPECT_EQ(target->Size(), 3u);
    }
    EXPECT_EQ(OpenWithoutName(root / "bank.idx"), deferred ? 1 : 0);
    EXPECT_EQ(OpenWithoutName(root / "linked.idx"), 0);
    files.FreeDeferred();
    EXPECT_EQ(OpenWithoutName(root / "bank.idx"), 0);
    EXPECT_EQ(fs::file_size(root / "bank.idx"), 3u);
    EXPECT_EQ(fs::file_size(root / "second.idx"), 1u);
  }
}

// A run that waits for another run's lock on a file, while that run replaces the file under
// its name by a rename and lets go, works on what the name holds after the wait: the lock it
// gets is on the new file, never on the replaced one.
TEST(PosixFileSystem, AFileReplacedWhileItsLockIsAwaitedIsOpenedAgain) {
  fixture::TempFolder folder;
  const fs::path path = folder.path() / "bank.idx";
  std::ofstream(path) << "old";
  const int holder = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  PosixFileSystem files(folder.path().string());
  int waits = 0;
  files.WaitWhenBusy({std::chrono::seconds(10), [&](const std::string&) {
                        ++waits;
                        // The holder publishes its new content over the name, then ends.
                        std::ofstream(folder.path() / "bank.new") << "newer";
                        fs::rename(folder.path() / "bank.new", path);
                        ::close(holder);
                      }});
  std::unique_ptr<FileStream> file = files.Open("bank.idx", Access::ReadWrite);
  EXPECT_EQ(waits, 1);
  ASSERT_EQ(file->Size(), 5u);
  char text[5];
  file->ReadExact(text, sizeof text);
  EXPECT_EQ(std::string(text, sizeof text), "newer");
  // Held: a second writer finds the new file locked.
  const int other = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
}

// Which paths lead through a symbolic link, and out of the game folder: a link inside the
// folder to a file inside it stays, one to a file elsewhere (or to nothing) leaves, whether
// the file or one of its folders is the link; a link above the game folder does not count.
// A hard link to a symbolic link is made to the file it leads to.
// A FIFO under a file's name (a folder from elsewhere may carry one) is refused at once, to
// read and to write, instead of holding the run in `open` until some writer comes. The open
// runs in a child process with an alarm, so that a fault ends the test instead of hanging it.
TEST(PosixFileSystem, AFifoUnderAFilesNameIsRefusedWithoutWaiting) {
  fixture::TempFolder folder;
  fs::create_directories(folder.path() / "pbp");
  ASSERT_EQ(::mkfifo((folder.path() / "pbp" / "audpbpe.big").c_str(), 0600), 0);
  for (Access access : {Access::Read, Access::ReadWrite}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(5);
      PosixFileSystem files(folder.path().string());
      try {
        files.Open("pbp\\audpbpe.big", access);
      } catch (const Failure& failure) {
        ::_exit(std::string(failure.Name()) == "FileOpenError" ? 0 : 2);
      }
      ::_exit(3);  // opened: a FIFO taken for a file
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the open waited for a writer (signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  }
}

TEST(PosixFileSystem, TellsWhichPathsLeadThroughALinkOutOfTheFolder) {
  fixture::TempFolder place;
  const fs::path outside = place.path() / "outside";
  const fs::path real = place.path() / "real";
  fs::create_directories(outside / "pbp");
  fs::create_directories(real / "required");
  Touch(outside / "victim.txt");
  Touch(outside / "pbp" / "audpbpe.big");
  Touch(real / "required" / "audgame.viv");
  // The game folder is reached through a link of its own: that is the folder's business.
  fs::create_directory_symlink(real, place.path() / "game");
  const fs::path game = place.path() / "game";
  fs::create_symlink("audgame.viv", real / "required" / "inside.viv");
  fs::create_symlink(outside / "victim.txt", real / "required" / "out.viv");
  fs::create_symlink(outside / "missing", real / "required" / "nothing.viv");
  fs::create_directory_symlink(outside / "pbp", real / "pbp");
  PosixFileSystem files(game.string());
  const struct {
    const char* path;
    bool throughLink;
    bool leaves;
  } cases[] = {
      {"required\\audgame.viv", false, false},
      {"REQUIRED\\AUDGAME.VIV", false, false},
      {"required\\inside.viv", true, false},
      {"required\\out.viv", true, true},
      {"required\\nothing.viv", true, true},
      {"pbp\\audpbpe.big", true, true},
      {"pbp\\none.big", true, true},
      {"required\\none.viv", false, false},
      {"..\\outside\\victim.txt", false, true},
      {"/etc/passwd", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const PathLinks links = files.LinksOf(c.path);
    EXPECT_EQ(links.throughLink, c.throughLink);
    EXPECT_EQ(links.leaves, c.leaves);
  }
  ASSERT_EQ(files.Link("required\\out.viv", "kept"), LinkResult::Linked);
  EXPECT_FALSE(fs::is_symlink(real / "kept"));
  EXPECT_TRUE(fs::equivalent(real / "kept", outside / "victim.txt"));
}

}  // namespace
#endif
