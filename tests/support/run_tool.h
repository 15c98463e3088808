/// Runs the built drevmark binary in a folder, as a user would from a console, and
/// collects what it wrote and how it ended.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fixture {

struct ToolResult {
  std::string out;
  std::string err;
  int exitCode = -1;
  bool signaled = false;  // ended by a signal: a crash
};

/// Runs the tool with `arguments` in `folder`; `input` is its standard input. With a
/// `prefix` the tool runs under that command (a tracer, say), found on the PATH.
ToolResult RunTool(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   const std::string& input = "", const std::vector<std::string>& prefix = {});

/// Runs drevbank, built beside the tool under test (`drevbank.exe` under Wine), or the binary
/// the environment variable DREVBANK_BINARY names.
ToolResult RunBank(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& prefix = {});
/// Runs drevbank as `RunBank` does, allowed no more than `openFiles` open files at once (the
/// limit `ulimit -n` sets).
ToolResult RunBankWithOpenFiles(const std::filesystem::path& folder,
                                const std::vector<std::string>& arguments, long openFiles);
/// The command that runs drevbank with `arguments`, as `RunBank` runs it.
std::vector<std::string> BankCommand(const std::vector<std::string>& arguments);
/// The line end of drevbank's output: CR LF from the Windows build.
std::string BankLineEnd();

/// Runs any command, found on the PATH, in `folder`; with `openFiles`, it may hold no more
/// than that many files open at once.
ToolResult RunCommand(const std::filesystem::path& folder, const std::vector<std::string>& command,
                      const std::string& input = "", long openFiles = 0);

/// Whether a program of that name is in a folder of the PATH.
bool OnPath(const std::string& name);

/// A command left running while a test goes on, its standard input and output (with its
/// errors) joined to the test by pipes. Going out of scope ends its input and waits for it.
class RunningCommand {
 public:
  RunningCommand(const std::filesystem::path& folder, const std::vector<std::string>& command);
  ~RunningCommand();
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;

  /// Reads its output until a line (without its line end) equals `line`: true; or until
  /// the output ends: false. `seen` collects everything read.
  bool ReadUntil(const std::string& line, std::string& seen);
  /// Reads one line of its output (without its line end); false when the output ends first.
  bool ReadLine(std::string& line);
  /// Sends it SIGINT, as Ctrl+C in a console does.
  void Interrupt();
  /// Sends it SIGKILL: it ends at once, with no chance to tidy up.
  void Kill();
  /// Ends its input, waits for it to exit and returns its exit code.
  int Finish();

 private:
  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

/// The command that runs `name`, a helper built beside the tool under test, the way the
/// tool is run (under Wine for drevmark.exe, with ".exe" added).
std::vector<std::string> HelperCommand(const std::string& name,
                                       const std::vector<std::string>& arguments);

/// `drevmark-hold` holding the file `held` (relative to `folder`, "\\" between names) open for
/// exclusive use, as another program or another run does, until it is finished.
struct Holder {
  Holder(const std::filesystem::path& folder, const std::string& held);
  RunningCommand running;
  bool ok = false;  // the file is held
};

/// The path of the tool under test: the native binary, or the one named by the environment
/// variable DREVMARK_BINARY. DREVMARK_RUNNER names a command to run it with (`wine`).
std::string ToolPath();

/// Whether the tool under test is the Windows build, run under Wine.
bool UnderWine();
/// A path as the tool prints it: with "\" on Windows.
std::string Shown(std::string path);
/// The module name in the failure report.
std::string ModuleName();

/// The command prefix that runs a tool under strace, following its children, writing the
/// system calls `calls` to `trace`.
std::vector<std::string> StracePrefix(const std::filesystem::path& trace,
                                      const std::vector<std::string>& calls);
/// How often each system call appears in the strace log `trace` ("PID name(arguments) =
/// result" lines).
std::map<std::string, long> CountTracedCalls(const std::filesystem::path& trace);

/// The console lines of a run: each text followed by CR LF.
std::string Lines(std::initializer_list<std::string> lines);
/// `text` with each CR LF made LF: drevbank's output as the native build writes it, whether
/// it came from the native build or from the Windows build under Wine.
std::string LfLines(std::string text);

}  // namespace fixture
