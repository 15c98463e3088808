/// Every text the tool shows: the usage text, the progress texts and the refusals. A
/// refusal that begins with "\r" overwrites the progress text on the current line. The
/// sentences the engine's refusals share are taken from there, framed as the console shows
/// them (console_protocol.h).
#pragma once

#include <string>
#include <string_view>

#include "bank/edit_observer.h"
#include "bank/refusal.h"
#include "bank/writer_note.h"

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

/// The progress text of the step drevmark shows after the header is written: the index's
/// count of entries, which the engine writes with the working copy, so the step has no work
/// of its own.
inline constexpr std::string_view kUpdatingEntries = "Updating entries number...";

/// The progress text of each step the engine reports.
constexpr std::string_view StepText(bank::EditStep step) {
  switch (step) {
    case bank::EditStep::Parsing:
      return "Parsing...";
    case bank::EditStep::Renaming:
      return "Renaming...";
    case bank::EditStep::CheckingCompatibility:
      return "Checking version compatibility...";
    case bank::EditStep::ExpandingStream:
      return "Expanding stream...";
    case bank::EditStep::WritingHeader:
      return "Writing header...";
    case bank::EditStep::WritingAudio:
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
inline const std::string kMissingDataFiles =
    kErrorFrame + std::string(bank::refusal::kMissingDataFiles);
inline const std::string kIndexNotFound = kErrorFrame + std::string(bank::refusal::kIndexNotFound);
inline const std::string kNumberExists = kErrorFrame + std::string(bank::refusal::kNumberExists);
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
