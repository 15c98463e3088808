/*
 * Picks the sentence for a problem by its kind: fixed text, text completed with the problem's word
 * or path, or its detail with advice added. The overload for exceptions looks for a problem inside
 * the error and passes it to the first, so a caller can hand over whatever it caught.
 */
#include "frontend/problem_words.h"

namespace frontend {

using bank::Problem;

std::string SharedWords(const Problem& problem) {
  switch (problem.kind) {
    case Problem::Kind::WordCount:
      return "a drevmark command takes 4 to 6 arguments: (-pbp|-rink) (-add|-ren) ...";
    case Problem::Kind::Language:
      return std::string(kIncorrectLanguage);
    case Problem::Kind::UnknownSwitch:
      return std::string(kUnrecognizableParameter) + problem.word;
    case Problem::Kind::BadCategory:
      return "The value of [category] parameter is incorrect.";
    case Problem::Kind::NumberRange:
      return "PBP number must be between 0 and 65535.";
    case Problem::Kind::NumberMissing:
      return "PBP number you want to rename does not exist!";
    case Problem::Kind::HeaderTooShort:
      return "The header file you are trying to import is too short.";
    case Problem::Kind::FileMissing:
      return "Unable to open " + problem.path +
             ". Check that PBP is installed and that drevmark is in NHL game main folder.";
    case Problem::Kind::ReadOnly:
      return "Unable to remove read-only attribute from " + problem.path;
    case Problem::Kind::IndexNotFound:
      // A detail, when there is one, replaces the general sentence.
      return problem.detail.empty() ? std::string(kIndexNotFound) : problem.detail;
    case Problem::Kind::HistoryLeadsOut:
      return problem.path +
             " leads out of the game folder through a symbolic link: it is not drevbank's "
             "history; nothing was done";
    case Problem::Kind::ForeignRecord:
      return problem.detail +
             "; it was not made by drevbank, and nothing was done (remove it to go on)";
    case Problem::Kind::LockNotFile:
      return problem.detail + "; remove it and run again; nothing was changed";
    case Problem::Kind::PairUnfinished:
      // The detail opens this sentence and the advice continues it with "and", so the detail has
      // to read as an unfinished clause without a full stop.
      return problem.detail +
             " and the next run that may change this folder (drevmark, or a drevbank change; "
             "not list or verify) finishes it";
    // Kinds not listed are said by their detail alone, so an empty detail gives an empty message.
    // Because of this default, compilers' usual switch warning does not point out a newly added
    // kind.
    default:
      return problem.detail;
  }
}

std::string SharedWords(const std::exception& error) {
  const Problem* problem = bank::ProblemIn(error);
  // A null pointer means the error carries no problem, and its own message is used.
  return problem ? SharedWords(*problem) : std::string(error.what());
}

}  // namespace frontend
