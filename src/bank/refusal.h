/// A refusal of the engine: the request cannot be carried out as asked (a number that is
/// taken or missing, an incompatible sound, a file that is not there), and nothing was
/// changed. Front ends show its text; failures of the files themselves are `Failure`s. The
/// texts are the sentences both programs show, each in its own frame. A refusal that drevmark
/// words its own way, or frames differently, says which one it is (`refusal::Reason`).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/tool_error.h"

namespace bank {

namespace refusal {

/// Which refusal it is, where a front end words or frames it its own way.
enum class Reason {
  Other,
  Language,       // the language argument (kIncorrectLanguage)
  Parameter,      // a switch that is not one (kUnrecognizableParameter)
  NumberTaken,    // the category holds the new number already
  IndexNotFound,  // the container holds no such index
  SoundMissing,   // the .hdr or the .dat of the sound to import is not there
  Incompatible,   // the sound's format is not its category's (drevmark: kIncompatible)
  /// The audio bank cannot take the data: full (4 GiB), or shorter than the data its index
  /// refers to. drevmark reports it as a damaged game file, in the words `Damage` gives.
  BankCannotGrow,
};

}  // namespace refusal

class Refusal : public platform::ToolError {
 public:
  explicit Refusal(const std::string& text, refusal::Reason reason = refusal::Reason::Other,
                   std::string damage = {})
      : platform::ToolError(platform::ErrorKind::Refused, text),
        reason_(reason),
        damage_(std::move(damage)) {}
  refusal::Reason Why() const { return reason_; }
  /// For a refusal that drevmark reports as a damaged game file: the report's message, which
  /// names the file.
  const std::string& Damage() const { return damage_; }

 protected:
  /// A refusal that is more precisely an error of `kind` (a request outside the grammar).
  Refusal(platform::ErrorKind kind, const std::string& text) : platform::ToolError(kind, text) {}

 private:
  refusal::Reason reason_ = refusal::Reason::Other;
  std::string damage_;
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

}  // namespace bank
