/// Every text the tool shows: the usage text, the progress texts and the refusals. A
/// refusal that begins with "\r" overwrites the progress text on the current line.
#pragma once

#include <string_view>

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
inline constexpr std::string_view kIncorrectLanguage = "\rIncorrect language is specified.";
inline constexpr std::string_view kUnrecognizableParameter = "Unrecognizable parameter: ";
inline constexpr std::string_view kUnableToOpenBefore = "\rError: Unable to open ";
inline constexpr std::string_view kUnableToOpenAfter =
    ". Check that PBP is installed and that drevmark is in NHL game main folder.";
inline constexpr std::string_view kReadOnly = "\rError: Unable to remove read-only attribute from ";
inline constexpr std::string_view kMissingDataFiles =
    "\rError: Unable to open one of data files. Check that both header and audio files exist.";
inline constexpr std::string_view kBadCategory =
    "\rError: The value of [category] parameter is incorrect.";
inline constexpr std::string_view kIndexNotFound = "\rError: Play-by-play index not found.";
inline constexpr std::string_view kNumberExists =
    "\rError: PBP number you want to import already exists!";
inline constexpr std::string_view kNumberMissing =
    "\rError: PBP number you want to rename does not exist!";
inline constexpr std::string_view kNumberRange = "\rError: PBP number must be between 0 and 65535.";
inline constexpr std::string_view kIncompatible =
    "\rError: The file you are trying to import is not compatible with the specified category.";
inline constexpr std::string_view kHeaderTooShort =
    "\rError: The header file you are trying to import is too short.";
inline constexpr std::string_view kCannotExpand = "\rError: cannot expand stream.";
inline constexpr std::string_view kIndexCorrupted =
    "Warning, index file is now corrupted, restore from back-up";

}  // namespace drevmark::text
