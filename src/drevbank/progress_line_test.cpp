// The progress line on a terminal: nothing for work that ends quickly, then count, total and
// rate redrawn in place at most ten times a second, and the line cleared when the work ends;
// nothing at all where it is not to be shown.
#include "drevbank/progress_line.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"

namespace {

using drevbank::ProgressLine;
using namespace std::chrono_literals;

struct Clocked {
  ProgressLine::Clock::time_point now{};
  fixture::RecordingConsole console;
  ProgressLine line;
  explicit Clocked(bool shown) : line(console, shown, [this] { return now; }) {}
};

TEST(ProgressLine, DrawsCountTotalAndRateInPlaceAndClearsAtTheEnd) {
  Clocked c(true);
  c.line.Begin("exporting sounds", 2000);
  c.now += 100ms;
  c.line.Step(10);
  EXPECT_EQ(c.console.err, "") << "quick work shows nothing";

  const std::string first = "exporting sounds 1500/2000, 1500/s";
  c.now += 900ms;  // one second in
  c.line.Step(1500);
  EXPECT_EQ(c.console.err, "\r" + first);
  c.now += 50ms;
  c.line.Step(1550);
  EXPECT_EQ(c.console.err, "\r" + first) << "redrawn at most 10 a second";

  // A shorter line covers what is left of the longer one with spaces.
  c.console.err.clear();
  c.now += 950ms;  // two seconds in
  c.line.Step(2);
  const std::string second = "exporting sounds 2/2000, 1/s";
  EXPECT_EQ(c.console.err, "\r" + second + std::string(first.size() - second.size(), ' '));

  c.console.err.clear();
  c.line.End();
  EXPECT_EQ(c.console.err, "\r" + std::string(first.size(), ' ') + "\r");
  c.console.err.clear();
  c.line.End();
  c.now += 5s;
  c.line.Step(2000);
  EXPECT_EQ(c.console.err, "") << "nothing after the end";
}

TEST(ProgressLine, ShowsNothingWhereItIsNotToBeShown) {
  Clocked c(false);
  c.line.Begin("checking sounds", 10);
  for (int i = 0; i < 10; ++i) {
    c.now += 1s;
    c.line.Step(i);
  }
  c.line.End();
  EXPECT_EQ(c.console.err, "");
  EXPECT_EQ(c.console.out, "");
}

TEST(ProgressLine, ClearsForAMessageAndDrawsAgainAtTheNextStep) {
  Clocked c(true);
  c.line.Begin("applying commands", 4);
  c.now += 1s;
  c.line.Step(1);
  c.console.err.clear();
  c.line.Clear();
  EXPECT_EQ(c.console.err,
            "\r" + std::string(std::string("applying commands 1/4, 1/s").size(), ' ') + "\r");
  c.console.err.clear();
  c.now += 10ms;
  c.line.Step(2);
  EXPECT_EQ(c.console.err, "\rapplying commands 2/4, 2/s");
}

}  // namespace
