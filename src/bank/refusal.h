/// What the engine refuses or fails at, as a value: a `Problem` is a kind and its facts (the
/// file, the numbers, the categories, the bank, and `detail`, the engine's own account of
/// what the folder holds, in words that name no program, command or option). Each front end
/// words a problem in its messages file, its own way; the engine says no sentence of theirs.
///
/// A `Refusal` is an error of the engine that carries one: the request cannot be carried out
/// as asked (a number that is taken or missing, an incompatible sound, a file that is not
/// there), and nothing was changed. A `ProblemFailure` is a failure of the files themselves
/// (platform/failure.h) whose report a front end completes with its words (what to run to
/// finish). Their `what()` is the engine's account, for a report that has no front end.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/tool_error.h"

namespace bank {

struct Problem {
  enum class Kind {
    Stated,             // the account (`detail`) is all there is to say
    WordCount,          // a command of drevmark's grammar with another count of words
    Language,           // a language that is not one
    UnknownSwitch,      // `word`: a bank or command switch that is not one
    BadCategory,        // a category that is not one of the edition's
    NumberRange,        // a sound number outside 0 … 65535
    FileMissing,        // `path`: a file a change writes is not there
    ReadOnly,           // `path`: a file a change writes stays read-only
    SoundMissing,       // `path`: the `.hdr` or the `.dat` of a sound to import
    IndexNotFound,      // the container holds no such index (`detail` names both)
    NumberTaken,        // `rinkSpeech`, `number`, `category`: the new number is held already
    NumberMissing,      // a rename's old number is not in its category
    HeaderTooShort,     // the sound's header is shorter than a header is
    Incompatible,       // the sound's format is not its category's (`detail`)
    BankFull,           // `path`: the audio bank cannot take the data (4 GiB)
    BankShort,          // `path`: the bank is shorter than its index refers to (`detail`,
                        // `word`: the lost sound, as a finding and as a clause)
    NotInCategory,      // `number`, `category` (0: the bank) do not hold the sound
    AmbiguousCategory,  // `number`, `categories`: several categories hold the sound
    HistoryLeadsOut,    // `path`: the history folder leads out of the game folder
    ForeignRecord,      // `detail`: a record in the folder that names what is not the game's
    LockNotFile,        // `path`, `word`: the lock's name is a folder, a link, …
    UnkeptChange,       // `detail`, `state`: changed by a change that kept no state
    ChangedByOther,     // `detail`: the container was changed by another program
    UnusableState,      // `detail`, `state`: a state whose record is not the game's
    UndoUnfinished,     // `detail`: an undo that could not finish tidying the history
    PairUnfinished,     // `path`: a decided change of several files left for the next run
  };

  Kind kind = Kind::Stated;
  std::string detail;
  std::string path;
  std::string word;
  bool rinkSpeech = false;  // the bank: the rink-speech one, else the play-by-play one
  std::int64_t number = 0;
  int category = 0;
  std::vector<int> categories;
  unsigned state = 0;
};

/// A problem of `kind` with the account `detail`.
inline Problem ProblemOf(Problem::Kind kind, std::string detail = {}) {
  Problem problem;
  problem.kind = kind;
  problem.detail = std::move(detail);
  return problem;
}

/// A problem of `kind` with the file `shownPath`.
inline Problem FileProblem(Problem::Kind kind, std::string shownPath) {
  Problem problem = ProblemOf(kind);
  problem.path = std::move(shownPath);
  return problem;
}

class Refusal : public platform::ToolError {
 public:
  explicit Refusal(Problem problem)
      : platform::ToolError(platform::ErrorKind::Refused, problem.detail),
        problem_(std::move(problem)) {}
  /// A refusal that the engine's account says in full.
  explicit Refusal(const std::string& account)
      : Refusal(ProblemOf(Problem::Kind::Stated, account)) {}
  const Problem& What() const { return problem_; }

 protected:
  /// A refusal that is more precisely an error of `kind` (a request outside the grammar).
  Refusal(platform::ErrorKind kind, const std::string& text)
      : platform::ToolError(kind, text), problem_(ProblemOf(Problem::Kind::Stated, text)) {}

 private:
  Problem problem_;
};

class ProblemFailure : public platform::Failure {
 public:
  ProblemFailure(const char* name, Problem problem, const void* address = nullptr)
      : platform::Failure(name, problem.detail, address ? address : __builtin_return_address(0)),
        problem_(std::move(problem)) {}
  const Problem& What() const { return problem_; }

 private:
  Problem problem_;
};

/// The problem `error` carries, if it is an error of the engine that carries one.
inline const Problem* ProblemIn(const std::exception& error) {
  if (const auto* refusal = dynamic_cast<const Refusal*>(&error)) return &refusal->What();
  if (const auto* failure = dynamic_cast<const ProblemFailure*>(&error)) return &failure->What();
  return nullptr;
}

}  // namespace bank
