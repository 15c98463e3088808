/*
 * Plays a sound held in memory by handing it to an external command-line player and waiting for
 * that to end. `PlayWav` settles the command first, from the caller's words or from a fixed list
 * looked up on the PATH, then writes the sound to a temporary file, appends that file's path as
 * the last argument and runs the command. The exit code decides the outcome, and the captured
 * output only adds detail to a failure. The temporary file is a local of `PlayWav`, so it outlives
 * the child, which is waited for before the return.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/command_words.h"
#include "platform/player.h"

extern char** environ;

namespace platform {

namespace {

/// The full path of `program` found on the PATH, or empty.
std::string OnPath(const std::string& program) {
  // A name with a slash is taken as a path and the PATH is not searched, as in a shell.
  if (program.find('/') != std::string::npos) {
    return access(program.c_str(), X_OK) == 0 ? program : std::string();
  }
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // `<=` lets a trailing colon count as one last empty entry, and an empty entry means the current
  // folder: "/usr/bin::/bin" gives "/usr/bin", "." and "/bin".
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    if (folder.empty()) folder = ".";
    std::string candidate = folder + "/" + program;
    struct stat info;
    // A folder can pass the X_OK test too, so the candidate must also be a regular file.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

/// Runs `arguments` (no shell between) and waits; its exit code, or -1 when it did not run.
/// What it writes (standard output and error) is collected in `errors` rather than shown: a
/// failing player's complaints reach the user as one line of the message.
int RunAndWait(const std::vector<std::string>& arguments, std::string& errors) {
  std::vector<char*> argv;
  // The pointers borrow the strings' own buffers, so `arguments` must stay unchanged until the
  // spawn; the list must end with a null.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A player that reads its input meets the end of file at once instead of taking keys from the
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  pid_t child = 0;
  // `posix_spawn` does not search the PATH, so `argv[0]` must already be a path, which `OnPath`
  // provides. It returns its error instead of setting `errno`.
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go before the read loop: while it is open, `read`
  // would not report the end after the child has exited.
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    return -1;
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past the cap the output is still read but dropped, since a full pipe would block the child.
    // The test comes before the append, so `errors` can reach 65535 + 4096 = 69631 bytes.
    if (errors.size() < 65536) errors.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A player ended by a signal has no exit code and yields -1 as well.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// The last non-empty line of `text`.
std::string LastLine(const std::string& text) {
  // For "a\nbc\r\n" the last character that is no line break is at 3 and the break before it at 1,
  // so two characters from 2 are returned: "bc".
  std::size_t end = text.find_last_not_of("\r\n");
  if (end == std::string::npos) return {};
  std::size_t start = text.find_last_of("\r\n", end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

/// A temporary WAV holding `wav`, deleted when this goes.
class TemporaryWav {
 public:
  explicit TemporaryWav(std::span<const unsigned char> wav) {
    const char* folder = std::getenv("TMPDIR");
    path_ = std::string(folder && *folder ? folder : "/tmp") + "/drevbank-XXXXXX.wav";
    // `mkstemps` overwrites the six X's in `path_` itself, so the member then holds the real name;
    // 4 is the length of ".wav", which stays as it is.
    int fd = mkstemps(path_.data(), 4);
    if (fd < 0) {
      path_.clear();
      return;
    }
    std::size_t done = 0;
    while (done < wav.size()) {
      ssize_t n = write(fd, wav.data() + done, wav.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // A short write or a failed close removes the file and empties the path, so a path that is not
    // empty stands for a completely written WAV.
    if (close(fd) != 0 || done != wav.size()) {
      unlink(path_.c_str());
      path_.clear();
    }
  }
  ~TemporaryWav() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TemporaryWav(const TemporaryWav&) = delete;
  TemporaryWav& operator=(const TemporaryWav&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

// A `chosen` that is not empty is the only candidate: when it cannot be used, the outcome says why
// and the built-in list is not tried.
PlayOutcome PlayWav(std::span<const unsigned char> wav, const std::string& chosen) {
  std::vector<std::string> command;
  if (!chosen.empty()) {
    // A program with its arguments, split as a shell would split them.
    std::optional<std::vector<std::string>> words = SplitCommandWords(chosen);
    if (!words) return {false, {}, PlayOutcome::Chosen::QuoteLeftOpen};
    std::string program = words->empty() ? std::string() : OnPath(words->front());
    if (program.empty()) return {false, {}, PlayOutcome::Chosen::NoProgram};
    command = std::move(*words);
    command[0] = program;
  } else {
    // The order is the preference, as the first one found is taken. `-autoexit` matters to the
    // wait in `RunAndWait`: without it ffplay stays open after the sound has ended.
    static const std::vector<std::vector<std::string>> kPlayers = {
        {"pw-play"},
        {"paplay"},
        {"aplay", "-q"},
        {"ffplay", "-nodisp", "-autoexit", "-loglevel", "error"}};
    for (const auto& player : kPlayers) {
      std::string program = OnPath(player[0]);
      if (program.empty()) continue;
      command = player;
      command[0] = program;
      break;
    }
    if (command.empty()) return {false, "no player found (pw-play, paplay, aplay or ffplay)"};
  }
  TemporaryWav file(wav);
  if (file.Path().empty()) return {false, "no temporary file could be written"};
  command.push_back(file.Path());
  std::string errors;
  const int code = RunAndWait(command, errors);
  // The player's exit code decides; what it wrote is shown only when it failed.
  const std::string complaint = LastLine(errors);
  if (code != 0) {
    std::string detail = command[0] + (code < 0 ? std::string(" could not run")
                                                : " ended with exit code " + std::to_string(code));
    if (!complaint.empty()) detail += " (" + complaint + ")";
    return {false, detail};
  }
  return {true, command[0]};
}

}  // namespace platform
