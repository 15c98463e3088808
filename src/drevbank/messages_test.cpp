// drevbank's words for the engine's typed problems: the sentences the command line and the
// page have always said, now composed from each problem's kind and facts.
#include "drevbank/messages.h"

#include <gtest/gtest.h>

#include "drevbank/command_line.h"
#include "sound/sound_error.h"

namespace drevbank {
namespace {

using bank::Problem;
using Kind = Problem::Kind;

// ProblemOf takes only the kind and the detail, so path and state are set on the result
// afterwards. A case names just the facts its sentence needs; the others stay empty, or 0 for the
// state.
Problem Made(Kind kind, std::string detail = {}, std::string path = {}, unsigned state = 0) {
  Problem problem = bank::ProblemOf(kind, std::move(detail));
  problem.path = std::move(path);
  problem.state = state;
  return problem;
}

// Each row goes through Message twice, once for each audience. Some sentences extend the detail
// with advice, some are built round the path or the state number, and some are fixed text that
// needs no facts at all.
TEST(Messages, EachProblemInTheCommandLinesAndThePagesWords) {
  // The problem holds facts only; the two strings are the full sentences expected of them. A row
  // with null for the page asserts that both audiences read the same words, so a page sentence
  // that drifts from the command line's fails too.
  struct Case {
    Problem problem;
    const char* commandLine;
    const char* page;  // null: as the command line
  };
  // The two IndexNotFound rows differ only in the detail: without one the stock sentence is
  // expected, with one the detail stands alone. A new wording that depends on a fact being there
  // needs such a pair of rows.
  const Case cases[] = {
      {Made(Kind::AmbiguousCategory, "sound 4 is in categories 1 and 11"),
       "sound 4 is in categories 1 and 11; give --category",
       "sound 4 is in categories 1 and 11; choose its category"},
      {Made(Kind::NumberTaken, "the rink-speech bank holds sound 9 of category 5 already"),
       "the rink-speech bank holds sound 9 of category 5 already: replace it, or delete it first",
       nullptr},
      {Made(Kind::BankFull, {}, "pbp/audpbpe.big"),
       "the audio bank pbp/audpbpe.big is full (4 GiB): compact it or delete sounds", nullptr},
      {Made(Kind::UndoUnfinished,
            "a.idx was restored, but state 2 could not be removed from "
            "the history"),
       "a.idx was restored, but state 2 could not be removed from the history; run drevbank "
       "undo again to finish",
       nullptr},
      {Made(Kind::UnusableState, "3.txt names x; nothing was done", {}, 3),
       "3.txt names x; nothing was done (drevbank history drop takes state 3 out)", nullptr},
      {Made(Kind::UnkeptChange, "a.idx was changed after 'x' by 'y'; nothing was done", {}, 4),
       "a.idx was changed after 'x' by 'y'; nothing was done (drevbank history drop takes "
       "state 4 out, so that the states under it can be undone)",
       nullptr},
      {Made(Kind::ChangedByOther, "a.idx is no longer the file that 'x' made"),
       "a.idx is no longer the file that 'x' made: it was changed after that (by drevmark or "
       "another program), and undo would lose that change; nothing was done",
       nullptr},
      {Made(Kind::PairUnfinished, "Unable to replace a.idx; the change is decided"),
       "Unable to replace a.idx; the change is decided and the next run that may change this "
       "folder (drevmark, or a drevbank change; not list or verify) finishes it",
       nullptr},
      {Made(Kind::ForeignRecord, "drevbank.intent names b.idx"),
       "drevbank.intent names b.idx; it was not made by drevbank, and nothing was done (remove "
       "it to go on)",
       nullptr},
      {Made(Kind::HistoryLeadsOut, {}, "drevbank.history"),
       "drevbank.history leads out of the game folder through a symbolic link: it is not "
       "drevbank's history; nothing was done",
       nullptr},
      {Made(Kind::LockNotFile, "drevbank.lock is a folder, not the lock file"),
       "drevbank.lock is a folder, not the lock file; remove it and run again; nothing was "
       "changed",
       nullptr},
      // drevmark's sentences that drevbank has always said too.
      {Made(Kind::FileMissing, {}, "required/audmisc/audrinke.idx"),
       "Unable to open required/audmisc/audrinke.idx. Check that PBP is installed and that "
       "drevmark is in NHL game main folder.",
       nullptr},
      {Made(Kind::ReadOnly, {}, "pbp/audpbpe.big"),
       "Unable to remove read-only attribute from pbp/audpbpe.big", nullptr},
      {Made(Kind::NumberRange), "PBP number must be between 0 and 65535.", nullptr},
      {Made(Kind::BadCategory), "The value of [category] parameter is incorrect.", nullptr},
      {Made(Kind::HeaderTooShort), "The header file you are trying to import is too short.",
       nullptr},
      {Made(Kind::IndexNotFound), "Play-by-play index not found.", nullptr},
      {Made(Kind::IndexNotFound, "required/audgame.viv holds no member audpbpg.idx"),
       "required/audgame.viv holds no member audpbpg.idx", nullptr},
      {Made(Kind::Stated, "sound 6 is not in the bank"), "sound 6 is not in the bank", nullptr},
  };
  for (const Case& c : cases) {
    // The loop shares its expectations among all rows, so a failure would not tell which row it
    // came from; the trace adds that row's sentence.
    SCOPED_TRACE(c.commandLine);
    // Message takes a plain std::exception, so wrapping the problem in a Refusal also tests that
    // the problem is found again behind the base class.
    const bank::Refusal refusal(c.problem);
    EXPECT_EQ(Message(refusal), c.commandLine);
    // Message returns a std::string, so the comparison with the char pointer is by content, not by
    // address.
    EXPECT_EQ(Message(refusal, Audience::Page), c.page ? c.page : c.commandLine);
  }
}

// Options are kept as separate parts of a Sentence, which is what lets one error be spelled two
// ways. The cases cover an option with a page key, one without, one that is merely typed text, and
// a sentence the page replaces whole.
TEST(Messages, DrevbanksOwnSentencesNameOptionsAsEachReaderSpellsThem) {
  // The joins must start from Option or a Sentence: two plain strings added together would carry
  // no option part, and the page could not respell them.
  const UsageError clash(Option("--bitrate") + " does not go with " + Option("--codec") + " ea-xa");
  EXPECT_EQ(Message(clash), "--bitrate does not go with --codec ea-xa");
  // what() cannot be told who is reading, so it has the command line's spelling.
  EXPECT_EQ(std::string(clash.what()), "--bitrate does not go with --codec ea-xa");
  EXPECT_EQ(Message(clash, Audience::Page), "bitrate does not go with codec ea-xa");
  // Only the options the page takes by a key of their name; text typed is never rewritten.
  const UsageError other(Option("--wait") + " must be 0 … 3600 seconds");
  EXPECT_EQ(Message(other, Audience::Page), "--wait must be 0 … 3600 seconds");
  // Here --lang sits inside ordinary text and not in an option part, so the page must show it with
  // its dashes, exactly as it was typed.
  const UsageError typed("sound number 'x--lang' is not a number");
  EXPECT_EQ(Message(typed, Audience::Page), "sound number 'x--lang' is not a number");
  Sentence whole = Option("--lang") + " applies to NHL 2002 only";
  // Setting page overrides the part-by-part spelling for that audience only; the parts still give
  // the command line its sentence.
  whole.page = "only NHL 2002 has a play-by-play bank per language";
  EXPECT_EQ(Message(BadRequest(whole)), "--lang applies to NHL 2002 only");
  EXPECT_EQ(Message(BadRequest(whole), Audience::Page),
            "only NHL 2002 has a play-by-play bank per language");
}

// The MicroTalk rate the encoder does not keep: its range in one line, the option as each
// reader spells it; a model's rate below the range raised, said once, nothing said otherwise.
TEST(Messages, AMicroTalkRateOutOfRangeSaysTheRangeKept) {
  // The asked rate of 27.9 lies just under the least of 28.0, so rounding to whole numbers would
  // make the message contradict itself.
  const sound::MicroTalkRateOutOfRange ten(sound::MicroTalkVariant::TenToOne, 22050, 27.9, 28.0,
                                           81.6);
  EXPECT_EQ(Message(ten),
            "--bitrate must be between 28.0 and 81.6 kbit/s for microtalk at 22050 "
            "Hz, not 27.9");
  EXPECT_EQ(Message(ten, Audience::Page),
            "bitrate must be between 28.0 and 81.6 kbit/s for microtalk at 22050 Hz, not 27.9");
  // This one misses the range from above, 200 against 59.2, and its variant must be named
  // microtalk-5. The limits keep one decimal while the asked rate appears as 200, not 200.0.
  const sound::MicroTalkRateOutOfRange five(sound::MicroTalkVariant::FiveToOne, 8000, 200, 16.7,
                                            59.2);
  EXPECT_EQ(Message(five),
            "--bitrate must be between 16.7 and 59.2 kbit/s for microtalk-5 at "
            "8000 Hz, not 200");
  // A raised rate of 0 means that nothing was raised, and the note is then empty, so a caller can
  // append it without checking first.
  EXPECT_EQ(RaisedRateNote(0, 0), "");
  // Both rates are shown to one decimal: 10.24 becomes 10.2, and 28.0 keeps its zero.
  EXPECT_EQ(RaisedRateNote(10.24, 28.0),
            "10.2 kbit/s is below the least MicroTalk keeps: the new sound takes 28.0 kbit/s");
}

// The flag given to UnsupportedSound decides whether the raw export advice follows. With it the
// reason is passed without a full stop, because the advice continues the sentence; without it the
// reason must bring its own.
TEST(Messages, ASoundOfACodecNotDecodedCanStillBeExportedRaw) {
  EXPECT_EQ(Message(sound::UnsupportedSound("coded with EA-XA version 3, which cannot be "
                                            "decoded",
                                            true)),
            "coded with EA-XA version 3, which cannot be decoded; it can still be exported raw.");
  EXPECT_EQ(Message(sound::UnsupportedSound("interleaved, which cannot be decoded.")),
            "interleaved, which cannot be decoded.");
}

// The same finding is asked about twice with only its kind changed, which shows that the advice
// hangs on the kind and not on the severity or the detail. A kind without advice gives back the
// detail unchanged.
TEST(Messages, VerifyAdvisesWhatToRunOnABankNearlyFull) {
  bank::Finding full{bank::Severity::Warning, "bank-nearly-full", "b", "the bank holds 9"};
  EXPECT_EQ(FindingAdvice(full), "the bank holds 9: compact it or delete sounds");
  full.kind = "out-of-order";
  EXPECT_EQ(FindingAdvice(full), "the bank holds 9");
}

}  // namespace
}  // namespace drevbank
