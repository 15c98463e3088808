// Times the labels of a large bank, for bench/labels.sh: 20,000 labels made of player-like
// names with accents (a few hundred bytes of spreadsheet each at most), then
//   the labels file read (parsed from its text) and written (its text made),
//   a search of all of them for folded words (one with a few matches, one with none, one
//   with many), and a table written and read back.
// Prints a Markdown table of the median of 31 runs of each, in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bank/label_search.h"
#include "bank/labels_csv.h"
#include "bank/sound_labels.h"

namespace {

constexpr int kLabels = 20000;
constexpr int kRuns = 31;

double MedianMs(const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
  return times[kRuns / 2];
}

bank::LabelSet MakeLabels() {
  const std::vector<std::string> first = {"Teemu", "Jaromír", "Mats",  "Peter", "Nicklas",
                                          "Saku",  "Ľubomír", "Zdeno", "Paul",  "Wayne"};
  const std::vector<std::string> syllables = {
      "s\xC3\xA9",   "l\xC3\xA4", "nne",      "ko", "v\xC3\xA1", "\xC5\xA1", "ber", "ger",
      "str\xC3\xB6", "m",         "\xC5\x82", "in", "o",         "ja",       "gr"};
  const std::vector<std::string> says = {"scores!", "shoots",          "from the point",
                                         "saves",   "takes a penalty", "on the breakaway"};
  std::mt19937 rng(20000);
  bank::LabelSet labels;
  for (int i = 0; i < kLabels; ++i) {
    std::string name = first[rng() % first.size()] + " ";
    const int parts = 2 + static_cast<int>(rng() % 3);
    for (int p = 0; p < parts; ++p) name += syllables[rng() % syllables.size()];
    name[name.find(' ') + 1] = static_cast<char>(std::toupper(name[name.find(' ') + 1]));
    const bool rink = i % 10 == 9;
    labels.Set({rink ? bank::BankKind::RinkSpeech : bank::BankKind::PlayByPlay, rink ? '\0' : 'e',
                static_cast<std::uint8_t>(rink       ? 5
                                          : i < 9000 ? 1
                                                     : 3),
                static_cast<std::uint16_t>(i)},
               name + " " + says[rng() % says.size()]);
  }
  return labels;
}

}  // namespace

int main() {
  const bank::LabelSet labels = MakeLabels();
  const std::string text = bank::LabelsText(labels);
  const std::string table = bank::LabelsCsv(labels);
  std::size_t sink = 0;
  std::printf("%d labels; the file %zu bytes, the table %zu bytes\n\n", kLabels, text.size(),
              table.size());
  std::printf("| run | median ms | found |\n|---|---|---|\n");
  std::printf("| labels file read | %.2f | |\n",
              MedianMs([&] { sink += bank::ParseLabels(text).labels.Size(); }));
  std::printf("| labels file written | %.2f | |\n",
              MedianMs([&] { sink += bank::LabelsText(labels).size(); }));
  for (const char* words : {"selanne", "xyzzy", "S\xC3\xA9"}) {
    std::size_t found = 0;
    const double ms = MedianMs([&] { found = bank::SearchLabels(labels, words).size(); });
    std::printf("| search \"%s\" | %.2f | %zu |\n", words, ms, found);
  }
  std::printf("| table written | %.2f | |\n",
              MedianMs([&] { sink += bank::LabelsCsv(labels).size(); }));
  std::printf("| table read | %.2f | |\n",
              MedianMs([&] { sink += bank::ParseLabelsCsv(table).size(); }));
  return sink == 0 ? 1 : 0;
}
