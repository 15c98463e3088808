#include "support/run_tool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/temp_folder.h"

namespace fixture {

namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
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
  std::vector<std::string> argv = prefix;
  if (const char* runner = std::getenv("DREVMARK_RUNNER"); runner != nullptr && *runner != '\0') {
    argv.push_back(runner);
  }
  argv.push_back(ToolPath());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunCommand(folder, argv, input);
}

ToolResult RunCommand(const std::filesystem::path& folder, const std::vector<std::string>& command,
                      const std::string& input) {
  TempFolder io;
  auto inPath = io.path() / "in", outPath = io.path() / "out", errPath = io.path() / "err";
  std::ofstream(inPath, std::ios::binary) << input;

  std::vector<std::string> argv = command;
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = open(inPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execvp(raw[0], raw.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ToolResult result;
  result.out = Slurp(outPath);
  result.err = Slurp(errPath);
  if (WIFSIGNALED(status)) {
    result.signaled = true;
    result.exitCode = 128 + WTERMSIG(status);
  } else {
    result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

}  // namespace fixture
