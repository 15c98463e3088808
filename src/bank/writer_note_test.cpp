// The holder's note in the folder's lock file: written while the lock is held and emptied
// when it is let go; read back as text to show whatever the file holds (anyone may have
// written it): bounded, one line a value, control characters and bytes that are not UTF-8
// shown as '?'.
#include "bank/writer_note.h"

#include <gtest/gtest.h>

#include <regex>

#include "bank/change.h"
#include "bank/writer_lock.h"
#include "support/memory_file_system.h"

namespace bank {
namespace {

using fixture::MemoryFileSystem;

std::vector<unsigned char> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(WriterNote, IsWrittenWhileTheLockIsHeldAndEmptiedAfter) {
  MemoryFileSystem files;
  {
    const Change writer(files, "drevbank apply \"long list.txt\"");
    ASSERT_TRUE(writer.Held());
    const std::optional<WriterNote> holder = WriterLockHolder(files);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->command, "drevbank apply \"long list.txt\"");
    EXPECT_EQ(holder->Program(), "drevbank");
    EXPECT_TRUE(std::regex_match(holder->since, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
        << holder->since;
  }
  ASSERT_NE(files.Get("drevbank.lock"), nullptr);
  EXPECT_TRUE(files.Get("drevbank.lock")->empty()) << "the note outlived its holder";
  EXPECT_EQ(WriterLockHolder(files), std::nullopt);

  // A longer note left by a killed run is replaced whole, and a line end in the command line
  // cannot start a line of its own.
  files.Put("drevbank.lock", BytesOf(WriterNoteText({std::string(3000, 'x'), "01:02:03"})));
  const Change writer(files, "drevmark -pbp -add a\nsince 99:99:99 500");
  EXPECT_EQ(WriterLockHolder(files)->command, "drevmark -pbp -add a since 99:99:99 500");
  EXPECT_EQ(WriterLockHolder(files)->Program(), "drevmark");
}

TEST(WriterNote, WhatALockFileHoldsIsShownAsTextOnly) {
  const std::string head = "drevbank writer\n";
  const std::string longCommand(100000, 'A');
  struct Case {
    const char* what;
    std::string text;
    std::optional<WriterNote> shown;
  };
  const Case cases[] = {
      {"a note", head + "since 12:03:10\ncommand drevbank apply long.txt\n",
       WriterNote{"drevbank apply long.txt", "12:03:10"}},
      {"no time", head + "command drevbank undo\n", WriterNote{"drevbank undo", ""}},
      {"empty", "", std::nullopt},
      {"no head", "since 12:03:10\ncommand drevbank undo\n", std::nullopt},
      {"another head", "drevbank writer 2\ncommand x\n", std::nullopt},
      {"no command", head + "since 12:03:10\n", std::nullopt},
      {"an empty command", head + "command \n", std::nullopt},
      {"the first of each key counts",
       head + "since 1\ncommand a\nsince 2\ncommand b\nsomething else\n", WriterNote{"a", "1"}},
      {"control characters",
       head + "since 12:00:00\x1b[2J\ncommand drevbank \x1b]0;owned\x07 apply\tx\r\n",
       WriterNote{"drevbank ?]0;owned? apply?x?", "12:00:00?[2J"}},
      {"C1 controls and marks that reorder text",
       head + "command a\xc2\x9b"
              "31m \xe2\x80\xae"
              "txt.exe \xe2\x80\x8b"
              "b\n",
       WriterNote{"a?31m ?txt.exe ?b", ""}},
      {"bytes that are not UTF-8", head + "command \xff\xfe \xc0\xaf \xed\xa0\x80 \xe2\x82\n",
       WriterNote{"?? ?? ??? ??", ""}},
      {"UTF-8 is kept", head + "command drevbank add pbp 5 maalivahti-\xc3\xa4\xc3\xa4ni.wav\n",
       WriterNote{"drevbank add pbp 5 maalivahti-\xc3\xa4\xc3\xa4ni.wav", ""}},
      {"a UTF-8 sequence cut at the end of the line", head + "command ab\xc3\n",
       WriterNote{"ab?", ""}},
      {"a very long command line", head + "since 12:03:10\ncommand " + longCommand + "\n",
       WriterNote{std::string(kShownCommandLength, 'A') + "\u2026", "12:03:10"}},
      {"a very long time", head + "since " + std::string(50, '9') + "\ncommand x\n",
       WriterNote{"x", std::string(kShownTimeLength, '9') + "\u2026"}},
      {"what lies past the bytes read is not read",
       head + "command " + longCommand + "\nsince 12:03:10\n",
       WriterNote{std::string(kShownCommandLength, 'A') + "\u2026", ""}},
      {"a NUL", head + std::string("command a\0b\n", 12), WriterNote{"a?b", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParseWriterNote(c.text), c.shown);
    // As a run that waits reads it from the lock file.
    MemoryFileSystem files;
    files.Put("drevbank.lock", BytesOf(c.text));
    EXPECT_EQ(WriterLockHolder(files), c.shown);
  }
}

}  // namespace
}  // namespace bank
