/*
 * Starts programs with fork and exec and gathers what they print and how they end. The one-shot
 * runners put together an argument list and hand it to `RunCommand`, which sends the streams
 * through files and waits for the exit. `RunningCommand` shares `Start` with it but joins pipes
 * instead, so a test can read from or signal a live process. Environment variables choose the
 * binaries and an optional runner, and a runner whose name contains "wine" switches paths, names
 * and line ends to the Windows forms.
 */
#include "support/run_tool.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/temp_folder.h"

namespace fixture {

namespace {

// A file that cannot be opened reads as an empty string, since a stream without a file is at its
// end at once.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The command that runs drevmark.exe (wine), if any.
std::vector<std::string> Runner() {
  const char* runner = std::getenv("DREVMARK_RUNNER");
  // Unset and empty both mean no runner. The whole value becomes one argument, so it must be a
  // single program name or path.
  if (runner == nullptr || *runner == '\0') return {};
  return {runner};
}

// Starts `command` in `folder` with `in`, `out` and `err` as its standard input, output and
// error; the descriptors stay open in the caller. `openFiles`, when not 0, limits the files
// it may hold open at once.
pid_t Start(const std::filesystem::path& folder, std::vector<std::string> command, int in, int out,
            int err, long openFiles = 0) {
  // The pointers lead into the strings of `command`, taken by value because exec wants writable
  // characters. The list is built before the fork, so the child allocates nothing.
  std::vector<char*> raw;
  for (auto& a : command) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child leaves by `_exit`, which neither runs the parent's exit handlers nor flushes its
    // copied buffers. The parent sees a failure here as exit code 127, as a shell reports a
    // missing command.
    if (chdir(folder.c_str()) != 0) _exit(127);
    // The copies made by `dup2` lack the close-on-exec flag, so they outlive the exec while the
    // callers' originals close.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (openFiles != 0) {
      // The hard limit is lowered too, so an ordinary process cannot raise it again. Standard
      // input, output and error count: 10 leaves at most seven more.
      const rlimit limit{static_cast<rlim_t>(openFiles), static_cast<rlim_t>(openFiles)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(127);
    }
    // Returns only on failure. A relative path with a slash in it counts from `folder`, because
    // the chdir came first.
    execvp(raw[0], raw.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

std::string ToolPath() {
  const char* binary = std::getenv("DREVMARK_BINARY");
  return binary ? binary : DREVMARK_BINARY;
}

bool UnderWine() {
  const char* runner = std::getenv("DREVMARK_RUNNER");
  return runner != nullptr && std::string(runner).find("wine") != std::string::npos;
}

std::string Shown(std::string path) {
  if (UnderWine()) {
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
  }
  return path;
}

std::string ModuleName() { return UnderWine() ? "drevmark.exe" : "drevmark"; }

ToolResult RunTool(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   const std::string& input, const std::vector<std::string>& prefix) {
  // The order matters: each command runs the one after it, as in strace, wine, the tool, then its
  // arguments.
  std::vector<std::string> argv = prefix;
  for (const auto& runner : Runner()) argv.push_back(runner);
  argv.push_back(ToolPath());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunCommand(folder, argv, input);
}

std::vector<std::string> BankCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = Runner();
  const char* binary = std::getenv("DREVBANK_BINARY");
  argv.push_back(binary ? binary : DREVBANK_BINARY);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

ToolResult RunBank(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& prefix) {
  std::vector<std::string> argv = prefix;
  for (const auto& word : BankCommand(arguments)) argv.push_back(word);
  return RunCommand(folder, argv, "");
}

std::vector<std::string> StracePrefix(const std::filesystem::path& trace,
                                      const std::vector<std::string>& calls) {
  std::string list;
  for (const std::string& call : calls) list += (list.empty() ? "" : ",") + call;
  // "-o" keeps the trace out of the program's own error output; "-f" is what puts a process number
  // before each call.
  return {"strace", "-f", "-qq", "-o", trace.string(), "-e", "trace=" + list};
}

std::map<std::string, long> CountTracedCalls(const std::filesystem::path& trace) {
  std::map<std::string, long> counts;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    // The name is the word before the first "(".
    const std::size_t open = line.find('(');
    // Lines without a bracket name no new call. When strace splits a call, "812 <... fsync
    // resumed>) = 0" is passed over and only its first half counts.
    if (open == std::string::npos) continue;
    // In "812 fsync(3) = 0" the bracket is at 9 and the last space before it at 3, so the name is
    // the five characters from 4.
    const std::size_t space = line.rfind(' ', open);
    const std::size_t start = space == std::string::npos ? 0 : space + 1;
    ++counts[line.substr(start, open - start)];
  }
  return counts;
}

ToolResult RunBankWithOpenFiles(const std::filesystem::path& folder,
                                const std::vector<std::string>& arguments, long openFiles) {
  return RunCommand(folder, BankCommand(arguments), "", openFiles);
}

std::string BankLineEnd() { return UnderWine() ? "\r\n" : "\n"; }

ToolResult RunCommand(const std::filesystem::path& folder, const std::vector<std::string>& command,
                      const std::string& input, long openFiles) {
  // With files instead of pipes, the command can write any amount to both streams without waiting
  // for a reader.
  TempFolder io;
  auto inPath = io.path() / "in", outPath = io.path() / "out", errPath = io.path() / "err";
  // The unnamed stream closes at the end of this statement, so the input is complete before it is
  // opened for reading.
  std::ofstream(inPath, std::ios::binary) << input;

  int in = open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0 || err < 0) throw std::runtime_error("cannot open the run's files");
  pid_t pid = Start(folder, command, in, out, err, openFiles);
  close(in);
  close(out);
  close(err);
  int status = 0;
  waitpid(pid, &status, 0);
  ToolResult result;
  result.out = Slurp(outPath);
  result.err = Slurp(errPath);
  if (WIFSIGNALED(status)) {
    result.signaled = true;
    // The shell's convention: a crash by SIGSEGV, signal 11, gives 139.
    result.exitCode = 128 + WTERMSIG(status);
  } else {
    result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

RunningCommand::RunningCommand(const std::filesystem::path& folder,
                               const std::vector<std::string>& command) {
  int in[2], out[2];
  // Close-on-exec keeps the child from inheriting the test's ends. Holding the writing end of its
  // own input, it would never see that input end.
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Output and errors share one pipe, so they arrive in the order written.
  pid_t pid = Start(folder, command, in[0], out[1], out[1]);
  // The child has its own copies. If the test kept `out[1]` open, its reads would never report the
  // end of the output.
  close(in[0]);
  close(out[1]);
  pid_ = pid;
  input_ = in[1];
  output_ = out[0];
}

RunningCommand::~RunningCommand() { Finish(); }

bool RunningCommand::ReadUntil(const std::string& line, std::string& seen) {
  // Kept outside the read loop, because a line may be split between two reads. A last line without
  // a line end is never compared, so it cannot match.
  std::string current;
  char buffer[256];
  for (;;) {
    ssize_t n = read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) {
      seen += buffer[i];
      if (buffer[i] != '\n') {
        current += buffer[i];
        continue;
      }
      // Lets CR LF output match as well; `seen` keeps the CR.
      if (!current.empty() && current.back() == '\r') current.pop_back();
      if (current == line) return true;
      current.clear();
    }
  }
}

bool RunningCommand::ReadLine(std::string& line) {
  line.clear();
  char c = 0;
  for (;;) {
    // One byte at a time, so nothing after the line end is taken from the pipe and the next call
    // starts on the next line.
    ssize_t n = read(output_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void RunningCommand::Interrupt() {
  // After `Finish` the number is -1, and `kill` with -1 would signal every process the user may
  // signal.
  if (pid_ >= 0) kill(pid_, SIGINT);
}

void RunningCommand::Kill() {
  if (pid_ >= 0) kill(pid_, SIGKILL);
}

// A second call returns -1 and does nothing, which lets the destructor follow an explicit call.
int RunningCommand::Finish() {
  if (pid_ < 0) return -1;
  // Input closes before the wait, since a program reading to its end would otherwise never exit.
  // Output closes after it, so that last writes do not hit a broken pipe.
  close(input_);
  int status = 0;
  waitpid(pid_, &status, 0);
  close(output_);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> HelperCommand(const std::string& name,
                                       const std::vector<std::string>& arguments) {
  std::vector<std::string> command = Runner();
  // Looked up beside the tool, so DREVMARK_BINARY moves the helpers along with it.
  std::filesystem::path helper = std::filesystem::path(ToolPath()).parent_path() / name;
  command.push_back(helper.string() + (UnderWine() ? ".exe" : ""));
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

Holder::Holder(const std::filesystem::path& folder, const std::string& held)
    : running(folder, HelperCommand("drevmark-hold", {held})) {
  std::string seen;
  // Blocks until the helper reports the file held, so the test cannot run ahead of it. `ok` stays
  // false when the helper ends without that line.
  ok = running.ReadUntil("held", seen);
}

std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

std::string LfLines(std::string text) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF goes: "a\r\r\nb" becomes "a\r\nb". `kept` never passes `i`,
    // so the text can be packed in place.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[kept++] = text[i];
  }
  text.resize(kept);
  return text;
}

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    std::error_code ec;
    // Empty entries are skipped. The error code keeps an unreadable folder from throwing.
    if (!folder.empty() &&
        std::filesystem::is_regular_file(std::filesystem::path(folder) / name, ec))
      return true;
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  return false;
}

}  // namespace fixture
