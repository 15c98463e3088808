/// Finding sounds by their labels as a modder types a name: "selanne" finds "Sélänne", "oneill"
/// finds "O’Neill". Both the label and the words looked for are folded, then the folded words
/// are looked for anywhere in the folded label.
///
/// Folding: ASCII letters to lower case; the letters of Latin-1 Supplement (U+00C0 … U+00FF),
/// Latin Extended-A (U+0100 … U+017F), and Ș ș Ț ț (U+0218 … U+021B) to their base letters
/// in lower case, ligatures and their kind written out ("Æ" "æ" → "ae", "Œ" "œ" → "oe",
/// "ß" "ẞ" → "ss", "Þ" "þ" → "th", "Ĳ" "ĳ" → "ij"; "ŉ" → "n"); combining marks (U+0300 …
/// U+036F, as a decomposed "é" has) and apostrophes ("'", U+2018, U+2019, U+02BC) dropped.
/// Everything else stays as it is (× and ÷ too), bytes that are not UTF-8 included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bank/sound_labels.h"

namespace bank {

/// `text` folded for searching.
std::string FoldForSearch(std::string_view text);
/// `text` folded into `folded` (its old content replaced), so a search of many labels reuses
/// one buffer.
void FoldForSearch(std::string_view text, std::string& folded);

/// Whether a label holds the words looked for, folded: the words are folded once.
class LabelMatcher {
 public:
  explicit LabelMatcher(std::string_view words) : words_(FoldForSearch(words)) {}
  /// Whether `label` holds the words (every label holds none).
  bool operator()(std::string_view label);

 private:
  std::string words_;
  std::string folded_;
};

/// The keys of the labels in `labels` that hold `words`, in key order.
std::vector<LabelKey> SearchLabels(const LabelSet& labels, std::string_view words);

}  // namespace bank
