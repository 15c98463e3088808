/*
 * Formats a note as a head line with a line for each value, and parses such text back. The parser
 * walks the text line by line, cuts the values it knows to the length a reader shows, and gives up
 * where the head line or a command is lacking.
 */
#include "bank/writer_note.h"

#include <algorithm>

#include "platform/utf8_text.h"

namespace bank {

namespace {

constexpr std::string_view kNoteHead = "drevbank writer";

/// `value` after `key` and a blank where `line` is that, else nothing.
std::optional<std::string_view> Value(std::string_view line, std::string_view key) {
  // The line must be longer than the key, so that the byte after the key exists: "since" alone is
  // no value, "since " is an empty one.
  if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ')
    return std::nullopt;
  return line.substr(key.size() + 1);
}

}  // namespace

std::string WriterNoteText(const WriterNote& note) {
  auto oneLine = [](std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
  };
  return std::string(kNoteHead) + "\nsince " + oneLine(note.since) + "\ncommand " +
         oneLine(note.command) + "\n";
}

std::optional<WriterNote> ParseWriterNote(std::string_view text) {
  text = text.substr(0, kWriterNoteLimit);
  std::optional<std::string> since, command;
  for (bool head = true; !text.empty(); head = false) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without a line end counts too; the text is then empty, which ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (head && line != kNoteHead) return std::nullopt;
    // The first line of each key counts.
    if (std::optional<std::string_view> value = Value(line, "since"); value && !since) {
      since = platform::ShownText(*value, kShownTimeLength);
    } else if (value = Value(line, "command"); value && !command) {
      command = platform::ShownText(*value, kShownCommandLength);
    }
  }
  if (!command || command->empty()) return std::nullopt;
  return WriterNote{*command, since.value_or("")};
}

}  // namespace bank
