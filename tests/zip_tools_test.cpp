// The engine's ZIP container against the tools modders make and check packages with:
// archives made by Info-ZIP zip and 7-Zip read back exactly, the writer's archives pass
// unzip -t and Python's zipfile and unpack to the very bytes written, and what those tools
// make that a package must not be (links, encryption, other methods) is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "bank/zip_archive.h"
#include "platform/memory_stream.h"
#include "support/bytes.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using bank::ZipProblem;
using bank::ZipReader;
using bank::ZipRefusal;
using fixture::Bytes;

// Copies the characters one by one, so the bytes hold no terminating zero.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

/// The files of a mod as a modder lays them out, by their path in the package.
std::map<std::string, Bytes> ModFiles() {
  std::string words;
  // Counts through "call 0" to "call 96" and starts over until the text holds at least 200000
  // bytes. The repetition makes it compress well, which the refusal test also relies on.
  for (int i = 0; words.size() < 200000; ++i) words += "call " + std::to_string(i % 97) + "\n";
  return {
      {"drevbank-mod.txt", Text("name: calls\ntitle: Calls\n\nadd pbp 9 sounds/goal.wav --wav\n")},
      {"sounds/goal.wav", fixture::Pattern(150000, 11)},
      {"sounds/calls/words.txt", Text(words)},
      {"sounds/calls/empty.dat", {}},
      {"sounds/\xC3\xA9t\xC3\xA9 call.wav", fixture::Pattern(5000, 12)}};
}

// Writes each file under `folder`, creating parent folders first. For a name without a slash the
// parent is `folder` itself, so a tool can run there afterwards even if it did not exist before.
void LayOut(const fs::path& folder, const std::map<std::string, Bytes>& files) {
  for (const auto& [name, bytes] : files) {
    fs::create_directories((folder / name).parent_path());
    fixture::WriteFile(folder / name, bytes);
  }
}

// Runs a tool that has to succeed and shows its output when it does not. The ASSERT leaves only
// this function: the calling test is marked failed but goes on to its next line.
void RunOk(const fs::path& folder, const std::vector<std::string>& command) {
  fixture::ToolResult result = fixture::RunCommand(folder, command);
  ASSERT_EQ(result.exitCode, 0) << command[0] << ": " << result.out << result.err;
}

class ZipTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so no outside tool is started under Wine.
    if (fixture::UnderWine()) GTEST_SKIP() << "the engine's ZIP code is tested natively";
  }
  // GoogleTest builds a new fixture object for each test, so fixed names such as "mod.zip" do not
  // meet those of another test.
  fixture::TempFolder temp;
};

TEST_F(ZipTools, ArchivesOfZipAnd7zipReadBackExactly) {
  const fs::path mod = temp.path() / "mod";
  LayOut(mod, ModFiles());
  struct Maker {
    // Has to differ from row to row: both zip and `7z a` update an archive that already exists
    // instead of starting afresh.
    const char* archive;
    // Runs inside the mod folder, so "." gives entry names relative to it, and "../" puts the
    // archive beside the folder rather than among the files being packed.
    std::vector<std::string> command;
  } makers[] = {
      {"zip.zip", {"zip", "-q", "-r", "../zip.zip", "."}},
      {"zip-stored.zip", {"zip", "-q", "-r", "-0", "../zip-stored.zip", "."}},
      {"zip-best.zip", {"zip", "-q", "-r", "-9", "-X", "../zip-best.zip", "."}},
      {"7z.zip", {"7z", "a", "-bd", "-tzip", "../7z.zip", "."}},
      {"7z-stored.zip", {"7z", "a", "-bd", "-tzip", "-mx=0", "../7z-stored.zip", "."}},
      {"7z-ultra.zip", {"7z", "a", "-bd", "-tzip", "-mx=9", "../7z-ultra.zip", "."}},
  };
  for (const Maker& maker : makers) {
    SCOPED_TRACE(maker.archive);
    RunOk(mod, maker.command);
    platform::MemoryStream archive(fixture::ReadFile(temp.path() / maker.archive));
    ZipReader reader(archive);
    // Looks up by name rather than comparing entry lists, since zip and 7-Zip also add entries for
    // the folders and choose their own order.
    for (const auto& [name, bytes] : ModFiles()) {
      SCOPED_TRACE(name);
      const bank::ZipEntry* entry = reader.Find(name);
      // Stops here on a missing entry, because the next line dereferences it.
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(reader.ReadAll(*entry), bytes);
    }
    EXPECT_NO_THROW(reader.CheckAll());
  }
}

TEST_F(ZipTools, EntriesStreamedWithDataDescriptorsReadBack) {
  // Python's zipfile writes to a pipe as any streaming writer does: each entry's CRC-32 and
  // sizes in a data descriptor after its data.
  const Bytes data = fixture::Pattern(70000, 5);
  fixture::WriteFile(temp.path() / "data", data);
  const std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED)\n"
      "z.writestr('sounds/goal.dat', open('data', 'rb').read())\n"
      "z.writestr(zipfile.ZipInfo('sounds/stored.dat'), b'stored' * 100)\n"
      "z.close()\n";
  fixture::WriteFile(temp.path() / "stream.py", Text(script));
  // The pipe through cat matters: with output sent straight to a file, zipfile could seek back and
  // fill in the local headers, and no descriptors would be written.
  RunOk(temp.path(), {"sh", "-c", "python3 stream.py | cat >streamed.zip"});
  platform::MemoryStream archive(fixture::ReadFile(temp.path() / "streamed.zip"));
  ZipReader reader(archive);
  // Guards the indexing below, which also relies on the entries coming in the order the script
  // wrote them.
  ASSERT_EQ(reader.Entries().size(), 2u);
  for (const bank::ZipEntry& entry : reader.Entries()) {
    EXPECT_NE(entry.flags & bank::kZipFlagDescriptor, 0) << entry.name;
  }
  EXPECT_EQ(reader.ReadAll(reader.Entries()[0]), data);
  // "stored" is 6 bytes, times 100 gives 600. An entry given as a ZipInfo takes its method from
  // there, stored by default, not the archive's deflate, so both methods are read with
  // descriptors.
  EXPECT_EQ(reader.ReadAll(reader.Entries()[1]).size(), 600u);
}

TEST_F(ZipTools, TheWritersArchivePassesUnzipAndPythonWithTheExactBytes) {
  platform::MemoryStream out;
  bank::ZipWriter writer(out);
  std::map<std::string, Bytes> files = ModFiles();
  files["sounds/silence.wav"] = Bytes(1 << 20, 0);  // stored: deflate would beat the ratio
  for (const auto& [name, bytes] : files) writer.Add(name, bytes, {2026, 1, 4, 16, 5, 0});
  // A ZIP's central directory follows its entries, so the archive is taken from `out` only after
  // this call.
  writer.Finish();
  const fs::path package = temp.path() / "mod.zip";
  fixture::WriteFile(package, out.Bytes());

  fixture::ToolResult tested = fixture::RunCommand(temp.path(), {"unzip", "-t", "mod.zip"});
  EXPECT_EQ(tested.exitCode, 0) << tested.out << tested.err;
  EXPECT_NE(tested.out.find("No errors detected"), std::string::npos) << tested.out;

  // Saves each entry under its index, not its name, and prints the names in the same order, so
  // printed line i belongs to file i. With -c, sys.argv[0] is "-c" and the archive is sys.argv[1].
  const char* script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "bad = z.testzip()\n"
      "if bad is not None: sys.exit('testzip: ' + bad)\n"
      "for i, info in enumerate(z.infolist()):\n"
      "    open(sys.argv[2] + '/' + str(i), 'wb').write(z.read(info))\n"
      "    print(info.filename)\n";
  fs::create_directories(temp.path() / "python");
  fixture::ToolResult python =
      fixture::RunCommand(temp.path(), {"python3", "-c", script, "mod.zip", "python"});
  ASSERT_EQ(python.exitCode, 0) << python.err;
  std::vector<std::string> names;
  // Splits at the newline print puts after each name. For "a\nbc\n" the ends are 1 and 4, `at`
  // goes 0, 2, 5, and 5 is the size, so no empty name is added.
  for (std::size_t at = 0; at < python.out.size();) {
    std::size_t end = python.out.find('\n', at);
    names.push_back(python.out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(names.size(), files.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    // Comes before files[names[i]], which would insert an empty entry for an unknown name.
    ASSERT_TRUE(files.contains(names[i]));
    EXPECT_EQ(fixture::ReadFile(temp.path() / "python" / std::to_string(i)), files[names[i]]);
  }

  // The Python pass compared contents by index; this one also shows that names, subfolders and the
  // accented letters come out on disk as written.
  RunOk(temp.path(), {"unzip", "-q", "mod.zip", "-d", "unzipped"});
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fixture::ReadFile(temp.path() / "unzipped" / name), bytes);
  }
}

TEST_F(ZipTools, WhatTheToolsMakeThatAPackageMustNotBeIsRefused) {
  const fs::path mod = temp.path() / "mod";
  // Content that compresses, so that 7-Zip does not store it whatever method it is asked for.
  LayOut(mod, {{"goal.wav", ModFiles().at("sounds/calls/words.txt")}});
  // Only the link is created; its target is not opened. With --symlinks zip stores the link
  // itself, where it would otherwise follow it and pack the target's content.
  fs::create_symlink("/etc/passwd", mod / "link.wav");
  struct Case {
    const char* archive;
    // Names its files instead of using ".", so link.wav enters only the first archive and cannot
    // cause the refusal in the other cases.
    std::vector<std::string> command;
    ZipProblem problem;
    std::string entry;
  } cases[] = {
      {"link.zip",
       {"zip", "-q", "--symlinks", "../link.zip", "goal.wav", "link.wav"},
       ZipProblem::Link,
       "link.wav"},
      {"secret.zip",
       {"zip", "-q", "-P", "secret", "../secret.zip", "goal.wav"},
       ZipProblem::Encrypted,
       "goal.wav"},
      {"aes.zip",
       {"7z", "a", "-bd", "-tzip", "-psecret", "-mem=AES256", "../aes.zip", "goal.wav"},
       ZipProblem::Encrypted,
       "goal.wav"},
      {"bzip2.zip",
       {"7z", "a", "-bd", "-tzip", "-mm=BZip2", "../bzip2.zip", "goal.wav"},
       ZipProblem::UnknownMethod,
       "goal.wav"},
      {"deflate64.zip",
       {"7z", "a", "-bd", "-tzip", "-mm=Deflate64", "../deflate64.zip", "goal.wav"},
       ZipProblem::UnknownMethod,
       "goal.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    RunOk(mod, c.command);
    platform::MemoryStream archive(fixture::ReadFile(temp.path() / c.archive));
    try {
      // Construction and CheckAll share the try block, so a refusal counts whichever of them
      // throws it. The failure after them is reached only when neither does.
      ZipReader reader(archive);
      reader.CheckAll();
      ADD_FAILURE() << "read without a refusal";
    } catch (const ZipRefusal& refusal) {
      // Checks the reason and the entry as well, so an archive refused for something else still
      // fails its case.
      EXPECT_EQ(refusal.Problem(), c.problem) << refusal.what();
      EXPECT_EQ(refusal.Entry(), c.entry);
    }
  }
}

}  // namespace
