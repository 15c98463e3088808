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

/// Runs the tool with `arguments` in `folder`; `input` is its standard input.
ToolResult RunTool(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   const std::string& input = "");

/// The console lines of a run: each text followed by CR LF.
std::string Lines(std::initializer_list<std::string> lines);

}  // namespace fixture
