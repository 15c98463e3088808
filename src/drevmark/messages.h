/// Every text the tool shows: the usage text, the progress texts and the refusals. A
/// refusal that begins with "\r" overwrites the progress text on the current line. The
/// engine's problems (bank/refusal.h) are said here in the tool's historic sentences, or in
/// the words both programs share (frontend/problem_words.h), framed as the console shows
/// them (console_protocol.h).
#pragma once

#include <string>
#include <string_view>

#include "bank/edit_observer.h"
#include "bank/refusal.h"
#include "bank/writer_note.h"
#include "frontend/drevmark_command.h"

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

/// The progress texts of the steps drevmark shows once the index is written: the new number
/// for the sound's `.hdr`, which is written once the change is published, and the index's
/// count of entries, which the engine writes with the working copy; neither has work of its
/// own at that point.
inline constexpr std::string_view kWritingHeader = "Writing header...";
inline constexpr std::string_view kUpdatingEntries = "Updating entries number...";

/// The progress text of each step of the command (frontend/drevmark_command.h).
constexpr std::string_view StepText(frontend::CommandStep step) {
  switch (step) {
    case frontend::CommandStep::FindSlot:
      return "Parsing...";
    case frontend::CommandStep::Rename:
      return "Renaming...";
  }
  return "";
}

/// The progress text of each phase of the edit that the engine reports.
constexpr std::string_view StepText(bank::EditPhase phase) {
  switch (phase) {
    case bank::EditPhase::CheckingSound:
      return "Checking version compatibility...";
    case bank::EditPhase::WritingIndex:
      return "Expanding stream...";
    case bank::EditPhase::AppendingAudio:
      return "Writing audio data...";
  }
  return "";
}

// Refusals. The engine's are framed as "\rError: " and its sentence, but for those
// worded here.
inline constexpr std::string_view kUnknownGame =
    "\rError: Unable to determine the version of NHL game.#13Make sure that drevmark is "
    "placed in the main folder of NHL game.";
inline const std::string kErrorFrame = "\rError: ";
inline constexpr std::string_view kMissingDataFiles =
    "Unable to open one of data files. Check that both header and audio files exist.";
inline constexpr std::string_view kNumberExists = "PBP number you want to import already exists!";
inline constexpr std::string_view kIncompatible =
    "The file you are trying to import is not compatible with the specified category.";

/// The message of the damaged-file failure that an audio bank which cannot take an import's
/// data (`BankFull`, `BankShort`) is reported as; empty for any other problem.
inline std::string DamageOf(const bank::Problem& problem) {
  if (problem.kind == bank::Problem::Kind::BankFull) {
    return problem.path + " is full (4 GiB): compact it or delete sounds";
  }
  if (problem.kind == bank::Problem::Kind::BankShort) {
    return problem.path + " is damaged: it is shorter than the data its index refers to (" +
           problem.word + ")";
  }
  return {};
}
inline constexpr std::string_view kCannotExpand = "\rError: cannot expand stream.";
// Every change is all or nothing: when the expansion cannot be made, the index is as it was.
inline constexpr std::string_view kIndexUnchanged = "The index file is unchanged.";

/// The line after the report of a folder that another run holds, naming that run from the
/// note it left: "Another drevbank run is changing this folder (drevbank apply long.txt,
/// since 12:03:10)."
inline std::string OtherRunLine(const bank::WriterNote& holder) {
  const std::string_view program = holder.Program();
  std::string line = "Another ";
  if (program == "drevbank" || program == "drevmark") line += std::string(program) + " ";
  line += "run is changing this folder (" + holder.command;
  if (!holder.since.empty()) line += ", since " + holder.since;
  return line + ").";
}

}  // namespace drevmark::text
