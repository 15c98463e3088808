/*
 * Writes a history state as text, reads it back, and formats the UTC times stored in it. Writing
 * puts out one key and its value per line; reading takes the text line by line, peels words off
 * the front of each and converts the numeric ones strictly, giving up on the whole text at the
 * first line that does not fit. The two directions share the head line and the 64-dash
 * placeholder, so a key, a field order or a length changed in one has to change in the other.
 */
#include "bank/history_record.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace bank {

namespace {

constexpr std::string_view kRecordHead = "drevbank history state";
/// Written in place of the made container's hash where `N.new` holds its bytes: as long as a
/// hash, so that earlier versions read the record, and of no hex digit, so that it is no
/// file's hash.
const std::string kBytesOfNew(64, '-');

// Succeeds only if the number fills the whole text: "12x" stops at the x and is refused, as are an
// empty text and a value too large for the type. On failure `value` may already have been
// overwritten.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && !text.empty();
}

/// Splits off the first word of `line`.
std::string_view Word(std::string_view& line) {
  // Without a space the whole line is the word and the rest becomes empty. Two spaces in a row
  // give an empty word, which ParseNumber refuses.
  const std::size_t space = line.find(' ');
  std::string_view word = line.substr(0, space);
  line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  return word;
}

}  // namespace

std::string IsoTime(std::int64_t seconds) {
  namespace chrono = std::chrono;
  const chrono::sys_seconds time{chrono::seconds(seconds)};
  // Rounding down, not toward zero, keeps the time of day non-negative before 1970: -1 falls on
  // 1969-12-31, leaving 23:59:59.
  const chrono::sys_days day = chrono::floor<chrono::days>(time);
  const chrono::year_month_day date(day);
  const chrono::hh_mm_ss<chrono::seconds> clock(time - day);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

std::string RecordText(const HistoryState& state) {
  // One value a line; paths and the command line end their lines, so they may hold blanks.
  auto oneLine = [](std::string text) {
    // A line break inside a value would start a line of its own, which ParseRecord would take for
    // another key. The blank stays when the record is read back.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
  };
  std::string text = std::string(kRecordHead) + "\n";
  text += "time " + oneLine(state.time) + "\n";
  text += "command " + oneLine(state.command) + "\n";
  text += "container " + oneLine(state.container) + "\n";
  text += std::string("linked ") + (state.linked ? "yes" : "no") + "\n";
  auto identity = [](const char* key, const platform::FileIdentity& id) {
    return std::string(key) + " " + std::to_string(id.volume) + " " + std::to_string(id.file) +
           " " + std::to_string(id.size) + " " + std::to_string(id.modified) + "\n";
  };
  text += identity("replaced", state.replaced);
  text += identity("made", state.made);
  if (state.madeContent) {
    text += "made-content " + std::to_string(state.madeContent->size) + " " +
            (state.madeContent->sha256.empty() ? kBytesOfNew : oneLine(state.madeContent->sha256)) +
            "\n";
  }
  // The path goes last because it may hold blanks: the reader takes two words as lengths and the
  // remainder as the path.
  auto bankLine = [&](const char* key, const BankLength& bank) {
    return std::string(key) + " " + std::to_string(bank.before) + " " + std::to_string(bank.after) +
           " " + oneLine(bank.path) + "\n";
  };
  for (const BankLength& bank : state.banks) text += bankLine("bank", bank);
  if (state.compacted) text += bankLine("compacted", *state.compacted);
  if (state.group) text += "group " + std::to_string(*state.group) + "\n";
  text += "end\n";
  return text;
}

std::optional<HistoryState> ParseRecord(std::string_view text) {
  HistoryState state;
  // Only these lines are required. A missing "linked" keeps the default of true, and a repeated
  // key overwrites the earlier value, except "bank", which adds an entry.
  bool head = false, end = false, time = false, command = false, container = false,
       replaced = false, made = false;
  // Relies on && running left to right, as each Word call shortens the line. The last number takes
  // all that remains, so a fifth value fails.
  auto identity = [](std::string_view line, platform::FileIdentity& id) {
    return ParseNumber(Word(line), id.volume) && ParseNumber(Word(line), id.file) &&
           ParseNumber(Word(line), id.size) && ParseNumber(line, id.modified);
  };
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;  // cut short
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    if (end) return std::nullopt;
    if (!head) {
      if (line != kRecordHead) return std::nullopt;
      head = true;
      continue;
    }
    const std::string_view key = Word(line);
    if (key == "time") {
      state.time = line, time = true;
    } else if (key == "command") {
      state.command = line, command = true;
    } else if (key == "container") {
      state.container = line, container = true;
    } else if (key == "linked") {
      if (line != "yes" && line != "no") return std::nullopt;
      state.linked = line == "yes";
    } else if (key == "replaced") {
      if (!identity(line, state.replaced)) return std::nullopt;
      replaced = true;
    } else if (key == "made") {
      if (!identity(line, state.made)) return std::nullopt;
      made = true;
    } else if (key == "made-content") {
      HistoryState::Content content;
      // The length is checked after Word has removed the size, so it covers the hash alone.
      if (!ParseNumber(Word(line), content.size) || line.size() != 64) return std::nullopt;
      if (line != kBytesOfNew) content.sha256 = line;
      state.madeContent = std::move(content);
    } else if (key == "bank" || key == "compacted") {
      BankLength bank;
      if (!ParseNumber(Word(line), bank.before) || !ParseNumber(Word(line), bank.after) ||
          line.empty()) {
        return std::nullopt;
      }
      bank.path = line;
      if (key == "bank") {
        state.banks.push_back(std::move(bank));
      } else {
        state.compacted = std::move(bank);
      }
    } else if (key == "group") {
      unsigned group = 0;
      // KeepOld numbers states from 1, so 0 can name none.
      if (!ParseNumber(line, group) || group == 0) return std::nullopt;
      state.group = group;
    } else if (key == "end" && line.empty()) {
      end = true;
    } else {
      return std::nullopt;
    }
  }
  if (!end || !time || !command || !container || !replaced || !made) return std::nullopt;
  return state;
}

}  // namespace bank
