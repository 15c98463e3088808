/// drevbank's words for what goes wrong, and the page's where they differ: the engine's
/// problems (bank/refusal.h) and the sound part's errors as drevbank says them, and drevbank's
/// own sentences that name its options, whose spelling depends on who reads them (the command
/// line writes `--lang`, the page's requests name the same option by its query key `lang`).
/// Where drevbank has no words of its own it says what both programs say
/// (frontend/problem_words.h).
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "bank/bank_check.h"
#include "bank/refusal.h"
#include "platform/player.h"
#include "sound/microtalk_encoder.h"

namespace drevbank {

/// Who reads a message: a console (the command line, a script), or the page.
enum class Audience { CommandLine, Page };

/// A sentence of drevbank's own in parts: text, and the options it names as facts. `page`,
/// where given, is the page's sentence where it differs as a whole.
struct Sentence {
  struct Part {
    std::string text;
    bool option = false;  // `text` is an option as the command line spells it ("--lang")
  };
  std::vector<Part> parts;
  std::string page;

  /// The sentence for `audience`.
  std::string Text(Audience audience) const;
};

/// The option `spelled` ("--lang") as a fact of a sentence.
Sentence Option(std::string_view spelled);
Sentence operator+(Sentence sentence, std::string_view text);
Sentence operator+(Sentence sentence, const Sentence& more);
Sentence operator+(std::string_view text, const Sentence& sentence);

/// An error whose message is a sentence of drevbank's own.
class Worded {
 public:
  explicit Worded(Sentence sentence) : sentence_(std::move(sentence)) {}
  virtual ~Worded() = default;
  const Sentence& Said() const { return sentence_; }

 private:
  Sentence sentence_;
};

/// A refusal in drevbank's words (exit code 2, the page's 409).
class WordedRefusal : public bank::Refusal, public Worded {
 public:
  explicit WordedRefusal(Sentence sentence)
      : bank::Refusal(sentence.Text(Audience::CommandLine)), Worded(std::move(sentence)) {}
};

/// `problem` in drevbank's words for `audience`.
std::string ProblemText(const bank::Problem& problem, Audience audience = Audience::CommandLine);

/// What `error` says in drevbank's words for `audience`: an engine's problem, a sound that
/// cannot be decoded, a MicroTalk rate the encoder does not keep, a sentence of drevbank's
/// own, or the error's message.
std::string Message(const std::exception& error, Audience audience = Audience::CommandLine);

/// The environment variable that names a player for `play` instead of the system's.
inline constexpr const char* kPlayerVariable = "DREVBANK_PLAYER";
/// Why `played` did not play, or what played it; `chosen` is the player the variable named.
std::string PlayerText(const platform::PlayOutcome& played, const std::string& chosen);

/// A MicroTalk rate asked for that the encoder does not keep, with the range it keeps.
Sentence RateRangeSentence(const sound::MicroTalkRateOutOfRange& refused);
/// Said of a new MicroTalk sound whose model's rate, `from`, was below the least the encoder
/// keeps and raised to it, `to` (kbit/s); empty when it was not (`to` 0).
std::string RaisedRateNote(double from, double to);

/// A finding of verify's with drevbank's advice, where it has one, after its detail.
std::string FindingAdvice(const bank::Finding& finding);

}  // namespace drevbank
