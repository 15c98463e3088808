/*
 * Decodes, checks and encodes UTF-8 one sequence at a time. `Utf8Sequence` does the checking for
 * the rest: `IsUtf8` walks a text with it until it returns 0, and `ShownText` uses its result to
 * copy a sequence or put '?' in its place.
 */
#include "platform/utf8_text.h"

namespace platform {

namespace {

/// Whether `point` is shown as '?': a control character, or a mark that reorders or hides
/// the text around it.
bool Hidden(char32_t point) {
  return point < 0x20 || (point >= 0x7F && point <= 0x9F) || (point >= 0x200B && point <= 0x200F) ||
         (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069) ||
         point == 0x061C || point == 0xFEFF;
}

}  // namespace

// `at` must be less than `text.size()`. After a result of 0, `point` may hold a partial value and
// must not be used.
std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t& point) {
  const unsigned char first = static_cast<unsigned char>(text[at]);
  // C0 and C1 could only begin overlong forms, and F5 and above only values past U+10FFFF, so they
  // get length 0 like a continuation byte.
  std::size_t length = first < 0x80                     ? 1
                       : first >= 0xC2 && first <= 0xDF ? 2
                       : first >= 0xE0 && first <= 0xEF ? 3
                       : first >= 0xF0 && first <= 0xF4 ? 4
                                                        : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // The mask keeps the lead byte's payload, 0x0F for length 3: E2 82 AC gives 2, then 0x82, then
  // 0x20AC.
  point = length == 1 ? first : first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    point = (point << 6) | (next & 0x3F);
  }
  // Indexed by length, the least point that needs so many bytes: E0 80 80 decodes to 0, below
  // 0x800, and is turned down as overlong.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return 0;
  }
  return length;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t point = 0;
    const std::size_t length = Utf8Sequence(text, at, point);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void AppendUtf8(std::string& text, char32_t point) {
  if (point < 0x80) {
    text += static_cast<char>(point);
    return;
  }
  // U+20AC takes two continuation bytes: the lead is E0 | 2 = E2, then come 82 and AC.
  const int continuations = point < 0x800 ? 1 : point < 0x10000 ? 2 : 3;
  constexpr unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0};
  text += static_cast<char>(kLead[continuations] | (point >> (6 * continuations)));
  for (int i = continuations - 1; i >= 0; --i) {
    text += static_cast<char>(0x80 | ((point >> (6 * i)) & 0x3F));
  }
}

std::string ShownText(std::string_view bytes, std::size_t limit) {
  std::string shown;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < bytes.size(); ++characters) {
    // Tested only while bytes remain, so a text of exactly `limit` characters gets no ellipsis.
    if (characters == limit) return shown + "\u2026";
    char32_t point = 0;
    const std::size_t length = Utf8Sequence(bytes, at, point);
    if (length == 0 || Hidden(point)) {
      shown += '?';
    } else {
      shown.append(bytes, at, length);
    }
    // A malformed sequence is skipped by one byte only, so a valid one right behind the bad byte
    // is still found.
    at += length == 0 ? 1 : length;
  }
  return shown;
}

}  // namespace platform
