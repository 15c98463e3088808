/// The words both programs say for the engine's problems (bank/refusal.h): the refusals of
/// drevmark's grammar, which drevbank's `apply` reads too, the sentences that drevbank has
/// always shared with drevmark, and the advice on the folder's own files that either program
/// meets where it holds the writer lock. Each front end's messages frame these or say their
/// own where they differ; a problem with none of these words is said by the engine's account.
#pragma once

#include <string>
#include <string_view>

#include "bank/refusal.h"

namespace frontend {

inline constexpr std::string_view kIncorrectLanguage = "Incorrect language is specified.";
inline constexpr std::string_view kUnrecognizableParameter = "Unrecognizable parameter: ";
inline constexpr std::string_view kIndexNotFound = "Play-by-play index not found.";

/// `problem` as both programs say it.
std::string SharedWords(const bank::Problem& problem);

/// `error` in the words both programs say: its problem's (`SharedWords`), or its message.
std::string SharedWords(const std::exception& error);

}  // namespace frontend
