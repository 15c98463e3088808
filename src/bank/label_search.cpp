/*
 * Folds text to plain lower-case letters and searches labels by it. `Folded` decides for one code
 * point, `FoldForSearch` walks the bytes and applies it, and `LabelMatcher` compares both sides in
 * that form. A matcher rewrites its own buffer on each call that has words to look for, so one
 * matcher must not be used by two threads at once.
 */
#include "bank/label_search.h"

#include <optional>

#include "platform/utf8_text.h"

namespace bank {

namespace {

/// The base letters of U+00C0 … U+00FF in lower case, one a code point; '*' marks those
/// written out as two letters, '=' those that stay (× and ÷).
constexpr std::string_view kLatin1 =
    "aaaaaa*ceeeeiiiidnooooo=ouuuuy**"
    "aaaaaa*ceeeeiiiidnooooo=ouuuuy*y";
/// The same for U+0100 … U+017F.
constexpr std::string_view kExtendedA =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii**jjkkklllllll"
    "lllnnnnnn*nnoooooo**rrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
// `Folded` indexes the tables by distance from the block's first code point, so one letter too few
// or too many would shift all those after it.
static_assert(kLatin1.size() == 0x40 && kExtendedA.size() == 0x80);

/// What `point` folds to: none when it stays as it is.
std::optional<std::string_view> Folded(char32_t point) {
  // An empty view means the character is dropped; `std::nullopt` means it is kept.
  if ((point >= 0x300 && point <= 0x36F) || point == 0x2018 || point == 0x2019 || point == 0x2BC) {
    return std::string_view();
  }
  const char* base = nullptr;
  if (point >= 0xC0 && point <= 0xFF) {
    base = &kLatin1[point - 0xC0];
  } else if (point >= 0x100 && point <= 0x17F) {
    base = &kExtendedA[point - 0x100];
  } else if (point >= 0x218 && point <= 0x21B) {
    return point < 0x21A ? "s" : "t";
  } else if (point == 0x1E9E) {
    return "ss";
  }
  if (base == nullptr || *base == '=') return std::nullopt;
  if (*base != '*') return std::string_view(base, 1);
  // Each '*' in the tables needs a case here, or it folds to "oe".
  switch (point) {
    case 0xC6:
    case 0xE6:
      return "ae";
    case 0xDE:
    case 0xFE:
      return "th";
    case 0xDF:
      return "ss";
    case 0x132:
    case 0x133:
      return "ij";
    case 0x149:
      return "n";
    default:  // Œ œ
      return "oe";
  }
}

}  // namespace

// `text` must not point into `folded`, which is cleared before `text` is read.
void FoldForSearch(std::string_view text, std::string& folded) {
  folded.clear();
  folded.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c >= 'A' && c <= 'Z') {
        folded += static_cast<char>(c - 'A' + 'a');
      } else if (c != '\'') {
        folded += c;
      }
      ++at;
      continue;
    }
    char32_t point = 0;
    const std::size_t length = platform::Utf8Sequence(text, at, point);
    if (length == 0) {
      folded += c;
      ++at;
      continue;
    }
    if (std::optional<std::string_view> base = Folded(point)) {
      folded += *base;
    } else {
      folded.append(text, at, length);
    }
    at += length;
  }
}

std::string FoldForSearch(std::string_view text) {
  std::string folded;
  FoldForSearch(text, folded);
  return folded;
}

bool LabelMatcher::operator()(std::string_view label) {
  // Words that fold to nothing, such as a lone apostrophe, also match every label.
  if (words_.empty()) return true;
  FoldForSearch(label, folded_);
  return folded_.find(words_) != std::string::npos;
}

std::vector<LabelKey> SearchLabels(const LabelSet& labels, std::string_view words) {
  LabelMatcher matches(words);
  std::vector<LabelKey> found;
  for (const auto& [key, label] : labels) {
    if (matches(label)) found.push_back(key);
  }
  return found;
}

}  // namespace bank
