/// Runs the built drevmark binary in a folder, as a user would from a console, and
/// collects what it wrote and how it ended.
#pragma once

#include <filesystem>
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

/// The path of the tool under test.
std::string ToolPath();

/// The console lines of a run: each text followed by CR LF.
std::string Lines(std::initializer_list<std::string> lines);

}  // namespace fixture
