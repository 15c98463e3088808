/// Every text the tool shows: the usage text, the progress texts and the refusals. A
/// refusal that begins with "\r" overwrites the progress text on the current line. The
/// sentences the engine's refusals share are taken from there, framed as the console shows
/// them.
#pragma once

#include <string>
#include <string_view>

#include "bank/refusal.h"

namespace drevmark::text {

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kDone = "Done";
inline constexpr std::string_view kPressEnter = "Press Enter to quit.";

inline constexpr std::string_view kUsage[] = {
    "",
    "Drevmark Utility v3.1 command line use:",
    "drevmark.exe (-pbp|-rink) (-add) (filename) (pbp_number) [category] [lang]",
    "or",
    "drevmark.exe (-pbp|-rink) (-ren) (oldID) (newID) [category] [lang]",
    "",
    "-rink -- Rinkspeech files are modified.",
    " -pbp -- Play-by-play files are modified.",
    " -add -- Import (filename) in [category] with ID = (pbp_number).",
    " -ren -- Rename entry in (category) with (oldID) to (newID).",
    " lang -- Either e - English or g - German (NHL 2002 only).",
    "For more information, refer to Selvanor Viewer help-file.",
};

// Progress texts, each followed by "Done" when its step succeeds.
inline constexpr std::string_view kCheckingParameters = "Checking parameters...";
inline constexpr std::string_view kParsing = "Parsing...";
inline constexpr std::string_view kRenaming = "Renaming...";
inline constexpr std::string_view kCheckingCompatibility = "Checking version compatibility...";
inline constexpr std::string_view kExpandingStream = "Expanding stream...";
inline constexpr std::string_view kWritingHeader = "Writing header...";
inline constexpr std::string_view kUpdatingEntries = "Updating entries number...";
inline constexpr std::string_view kWritingAudio = "Writing audio data...";

// Refusals.
inline constexpr std::string_view kUnknownGame =
    "\rError: Unable to determine the version of NHL game.#13Make sure that drevmark is "
    "placed in the main folder of NHL game.";
inline const std::string kIncorrectLanguage = "\r" + std::string(refusal::kIncorrectLanguage);
inline constexpr std::string_view kUnrecognizableParameter = refusal::kUnrecognizableParameter;
inline constexpr std::string_view kUnableToOpenBefore = "\rError: Unable to open ";
inline constexpr std::string_view kUnableToOpenAfter = refusal::kUnableToOpenAfter;
inline const std::string kReadOnly = "\rError: " + std::string(refusal::kReadOnly);
inline const std::string kMissingDataFiles = "\rError: " + std::string(refusal::kMissingDataFiles);
inline const std::string kBadCategory = "\rError: " + std::string(refusal::kBadCategory);
inline const std::string kIndexNotFound = "\rError: " + std::string(refusal::kIndexNotFound);
inline const std::string kNumberExists = "\rError: " + std::string(refusal::kNumberExists);
inline const std::string kNumberMissing = "\rError: " + std::string(refusal::kNumberMissing);
inline const std::string kNumberRange = "\rError: " + std::string(refusal::kNumberRange);
inline const std::string kIncompatible = "\rError: " + std::string(refusal::kIncompatible);
inline const std::string kHeaderTooShort = "\rError: " + std::string(refusal::kHeaderTooShort);
inline constexpr std::string_view kCannotExpand = "\rError: cannot expand stream.";
inline constexpr std::string_view kIndexCorrupted =
    "Warning, index file is now corrupted, restore from back-up";

}  // namespace drevmark::text
