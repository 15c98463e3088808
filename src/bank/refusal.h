/// A refusal of the engine: the request cannot be carried out as asked (a number that is
/// taken or missing, an incompatible sound, a file that is not there), and nothing was
/// changed. Front ends show its text; failures of the files themselves are `Failure`s. The
/// texts are the sentences both programs show, each in its own frame.
#pragma once

#include <string>
#include <string_view>

#include "platform/tool_error.h"

namespace drevmark {

class Refusal : public ToolError {
 public:
  explicit Refusal(const std::string& text) : ToolError(ErrorKind::Refused, text) {}

 protected:
  /// A refusal that is more precisely an error of `kind` (a request outside the grammar).
  Refusal(ErrorKind kind, const std::string& text) : ToolError(kind, text) {}
};

namespace refusal {

inline constexpr std::string_view kNumberExists = "PBP number you want to import already exists!";
inline constexpr std::string_view kNumberMissing = "PBP number you want to rename does not exist!";
inline constexpr std::string_view kIncompatible =
    "The file you are trying to import is not compatible with the specified category.";
inline constexpr std::string_view kHeaderTooShort =
    "The header file you are trying to import is too short.";
inline constexpr std::string_view kIndexNotFound = "Play-by-play index not found.";
inline constexpr std::string_view kMissingDataFiles =
    "Unable to open one of data files. Check that both header and audio files exist.";
inline constexpr std::string_view kUnableToOpenAfter =
    ". Check that PBP is installed and that drevmark is in NHL game main folder.";
inline constexpr std::string_view kReadOnly = "Unable to remove read-only attribute from ";
inline constexpr std::string_view kNumberRange = "PBP number must be between 0 and 65535.";
inline constexpr std::string_view kBadCategory = "The value of [category] parameter is incorrect.";
inline constexpr std::string_view kIncorrectLanguage = "Incorrect language is specified.";
inline constexpr std::string_view kUnrecognizableParameter = "Unrecognizable parameter: ";

}  // namespace refusal

}  // namespace drevmark
