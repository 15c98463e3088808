/*
 * Words errors, problems and findings for two audiences, the command line and the page. A
 * `Sentence` keeps its options apart from its plain text, so the audience is chosen only when
 * `Text` is called. `Message` is the way in for exceptions and hands each kind it knows to the
 * function that words it.
 */
#include "drevbank/messages.h"

#include <cstdio>

#include "drevbank/bank_names.h"
#include "frontend/problem_words.h"
#include "sound/sound_error.h"

namespace drevbank {

using bank::Problem;

namespace {

/// The options the page's requests take by a query key of their own name; the page's words
/// name these by that key.
constexpr std::string_view kPageKeys[] = {"--lang", "--category", "--like", "--codec", "--bitrate"};

// For the page "--lang" becomes "lang". The whole spelling must match, so an option outside the
// list keeps its dashes even there.
std::string OptionShown(const std::string& spelled, Audience audience) {
  if (audience == Audience::Page) {
    for (std::string_view key : kPageKeys) {
      if (spelled == key) return spelled.substr(2);
    }
  }
  return spelled;
}

/// The advice of a problem that a history state stands in the way of, for the command line:
/// which state `history drop` takes out.
std::string DropAdvice(const Problem& problem) {
  return "drevbank history drop takes state " + std::to_string(problem.state) + " out";
}

}  // namespace

std::string Sentence::Text(Audience audience) const {
  // A sentence with page words of its own uses them whole; without them, the page gets the same
  // parts as the command line.
  if (audience == Audience::Page && !page.empty()) return page;
  std::string text;
  for (const Part& part : parts) text += part.option ? OptionShown(part.text, audience) : part.text;
  return text;
}

Sentence Option(std::string_view spelled) { return Sentence{{{std::string(spelled), true}}, {}}; }

Sentence operator+(Sentence sentence, std::string_view text) {
  sentence.parts.push_back({std::string(text), false});
  return sentence;
}

// Joins the parts only: the result keeps the left sentence's `page`, and that of `more` is not
// carried over.
Sentence operator+(Sentence sentence, const Sentence& more) {
  sentence.parts.insert(sentence.parts.end(), more.parts.begin(), more.parts.end());
  return sentence;
}

// The text becomes a sentence with an empty `page`, so the result is worded from its parts for
// both audiences.
Sentence operator+(std::string_view text, const Sentence& sentence) {
  return Sentence{{{std::string(text), false}}, {}} + sentence;
}

std::string ProblemText(const Problem& problem, Audience audience) {
  switch (problem.kind) {
    case Problem::Kind::NumberTaken:
      return problem.detail + ": replace it, or delete it first";
    case Problem::Kind::AmbiguousCategory:
      return problem.detail +
             (audience == Audience::Page ? "; choose its category" : "; give --category");
    // Worded from `path` alone, where the other cases here build on `detail`.
    case Problem::Kind::BankFull:
      return "the audio bank " + problem.path + " is full (4 GiB): compact it or delete sounds";
    case Problem::Kind::UnkeptChange:
      return problem.detail + " (" + DropAdvice(problem) +
             ", so that the states under it can be undone)";
    case Problem::Kind::ChangedByOther:
      return problem.detail +
             ": it was changed after that (by drevmark or another program), and undo would "
             "lose that change; nothing was done";
    case Problem::Kind::UnusableState:
      return problem.detail + " (" + DropAdvice(problem) + ")";
    case Problem::Kind::UndoUnfinished:
      return problem.detail + "; run drevbank undo again to finish";
    // A kind without a case above lands here, so a new one gets the shared words until it is given
    // its own.
    default:
      return frontend::SharedWords(problem);
  }
}

// The first match wins, so an error that carries its own sentence is never reworded by the later
// checks. An exception of no known kind falls through to its own `what()`.
std::string Message(const std::exception& error, Audience audience) {
  if (const auto* worded = dynamic_cast<const Worded*>(&error)) {
    return worded->Said().Text(audience);
  }
  if (const Problem* problem = bank::ProblemIn(error)) return ProblemText(*problem, audience);
  if (const auto* rate = dynamic_cast<const sound::MicroTalkRateOutOfRange*>(&error)) {
    return RateRangeSentence(*rate).Text(audience);
  }
  if (const auto* unsupported = dynamic_cast<const sound::UnsupportedSound*>(&error)) {
    return std::string(unsupported->what()) +
           (unsupported->RawIntact() ? "; it can still be exported raw." : "");
  }
  return error.what();
}

// The two faults in the player setting are worded here, with the chosen text shown; otherwise the
// outcome's `detail` is returned as it is.
std::string PlayerText(const platform::PlayOutcome& played, const std::string& chosen) {
  switch (played.chosen) {
    case platform::PlayOutcome::Chosen::QuoteLeftOpen:
      return std::string(kPlayerVariable) + " has a quote left open: " + chosen;
    case platform::PlayOutcome::Chosen::NoProgram:
      return std::string(kPlayerVariable) + " names no program: " + chosen;
    case platform::PlayOutcome::Chosen::Fine:
      break;
  }
  return played.detail;
}

Sentence RateRangeSentence(const sound::MicroTalkRateOutOfRange& refused) {
  char text[120];
  // Starts with a space because it follows the option's name, giving "--bitrate must be" or, on
  // the page, "bitrate must be". `%g` shows the asked rate without padding, so 96 stays "96".
  std::snprintf(text, sizeof text, " must be between %.1f and %.1f kbit/s for %s at %u Hz, not %g",
                refused.low, refused.high,
                refused.variant == sound::MicroTalkVariant::TenToOne ? "microtalk" : "microtalk-5",
                refused.rate, refused.asked);
  return Option("--bitrate") + text;
}

std::string RaisedRateNote(double from, double to) {
  // A `to` of 0 means there is nothing to tell, and the note is empty whatever `from` is.
  if (to == 0) return "";
  char text[40];
  std::snprintf(text, sizeof text, "%.1f kbit/s", to);
  return KbitsText(from) + " kbit/s is below the least MicroTalk keeps: the new sound takes " +
         text;
}

std::string FindingAdvice(const bank::Finding& finding) {
  // Only this kind gets advice added; every other finding is shown by its detail alone.
  if (finding.kind == "bank-nearly-full") return finding.detail + ": compact it or delete sounds";
  return finding.detail;
}

}  // namespace drevbank
