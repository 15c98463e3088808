// The NHL 2002 registry step against a real registry: drevmark.exe under Wine, the values
// set and read back with Wine's own `reg`, in the 32-bit view where the game keeps its key.
#include <gtest/gtest.h>

#include <optional>

#include "support/game_setup.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;

// Both tests share this one key, so each case starts by deleting it; otherwise a value left by an
// earlier run could pass for the result of this one.
const std::string kKey = "HKLM\\Software\\EA Sports\\NHL 2002";

// The view switch goes on after the caller's words, so adds, queries and deletes all look at the
// same key.
ToolResult Reg(std::vector<std::string> args) {
  args.insert(args.begin(), {"wine", "reg"});
  args.push_back("/reg:32");
  return RunCommand(std::filesystem::current_path(), args);
}

/// "Installed From" as the registry holds it, or nothing.
std::optional<std::string> InstalledFrom() {
  // The data follows the type word, so the search skips the 6 letters of REG_SZ and then the
  // padding. It ends at the line break, not at a space, which keeps "D:\NHL 2002\" whole. A value
  // of another type, such as REG_EXPAND_SZ, counts as nothing.
  ToolResult r = Reg({"query", kKey, "/v", "Installed From"});
  std::size_t type = r.out.find("REG_SZ");
  if (r.exitCode != 0 || type == std::string::npos) return std::nullopt;
  std::size_t start = r.out.find_first_not_of(' ', type + 6);
  std::size_t end = r.out.find("\r\n", start);
  return r.out.substr(start, end - start);
}

// An empty `installedFrom` means the value must be absent, which differs from being there with no
// text.
struct Case {
  const char* what;
  std::vector<std::vector<std::string>> setup;  // `reg` commands
  int exitCode;
  std::optional<std::string> installedFrom;
};

TEST(Registry, InstalledFromFollowsTheGameDirectory) {
  if (!UnderWine()) GTEST_SKIP() << "the registry exists only on Windows (here: Wine)";
  const Case cases[] = {
      {"a folder without a final backslash",
       {{"add", kKey, "/v", "Game Directory", "/d", "C:\\Games\\NHL2002", "/f"}},
       0,
       "C:\\Games\\NHL2002\\"},
      {"a folder with one",
       {{"add", kKey, "/v", "Game Directory", "/d", "D:\\NHL 2002\\", "/f"}},
       0,
       "D:\\NHL 2002\\"},
      {"an expandable string",
       {{"add", kKey, "/v", "Game Directory", "/t", "REG_EXPAND_SZ", "/d", "C:\\G", "/f"}},
       0,
       "C:\\G\\"},
      {"no key", {}, 0, std::nullopt},
      {"the key without the value",
       {{"add", kKey, "/v", "Other", "/d", "x", "/f"}},
       0,
       std::nullopt},
      {"an empty value", {{"add", kKey, "/v", "Game Directory", "/d", "", "/f"}}, 0, std::nullopt},
      {"a number instead of a text",
       {{"add", kKey, "/v", "Game Directory", "/t", "REG_DWORD", "/d", "5", "/f"}},
       1,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The result is ignored because the key may not exist yet.
    Reg({"delete", kKey, "/f"});
    for (const auto& command : c.setup) ASSERT_EQ(Reg(command).exitCode, 0);
    TempFolder folder;
    Game game(folder.path(), 2002);
    game.Write();
    ToolResult r = RunTool(folder.path(), {"-pbp", "-add", "snd", "7"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_EQ(InstalledFrom(), c.installedFrom);
    // The run that fails on the registry must also leave the container as the model wrote it.
    if (c.exitCode == 1) {
      EXPECT_NE(r.err.find("RegistryError"), std::string::npos) << r.err;
      EXPECT_EQ(ReadFile(game.PbpContainerPath()), game.PbpContainer(game.pbp));
    }
  }
  Reg({"delete", kKey, "/f"});
}

TEST(Registry, OnlyNhl2002TouchesIt) {
  if (!UnderWine()) GTEST_SKIP() << "the registry exists only on Windows (here: Wine)";
  Reg({"delete", kKey, "/f"});
  // Only "Game Directory" is set, so an "Installed From" found afterwards could come only from the
  // run.
  ASSERT_EQ(Reg({"add", kKey, "/v", "Game Directory", "/d", "C:\\G", "/f"}).exitCode, 0);
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  WriteFile(folder.path() / "nhl2002.exe", {'M', 'Z'});  // both: the folder is NHL 2003
  EXPECT_EQ(RunTool(folder.path(), {"-pbp", "-add", "snd", "7"}).exitCode, 0);
  EXPECT_EQ(InstalledFrom(), std::nullopt);
  Reg({"delete", kKey, "/f"});
}

}  // namespace
