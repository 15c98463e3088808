/*
 * Words the clash between two runs over one folder, and opens the change that may meet it. The
 * holder's note supplies the wording both while waiting and once the wait has failed. The platform
 * overload builds on the file system one and adds a notice about finished work.
 */
#include "drevbank/other_run.h"

namespace drevbank {

using namespace bank;
using namespace platform;

std::string OtherRunText(const WriterNote& holder, bool still) {
  const std::string_view program = holder.Program();
  std::string text = "another ";
  // Only these two names are repeated from the note; any other program becomes plain "another
  // run".
  if (program == "drevbank" || program == "drevmark") text += std::string(program) + " ";
  text += still ? "run is still changing" : "run is changing";
  text += " this folder (" + holder.command;
  if (!holder.since.empty()) text += ", since " + holder.since;
  return text + ")";
}

std::string WaitingText(FileSystem& files, const std::string& shown, std::uint32_t seconds) {
  std::optional<WriterNote> holder;
  // The note describes the lock's holder alone, so it is not consulted for other files.
  if (shown == files.DisplayForm(kWriterLockPath)) holder = WriterLockHolder(files);
  return (holder ? OtherRunText(*holder) : shown + " is in use by another program") +
         "; waiting up to " + std::to_string(seconds) + " s";
}

std::unique_ptr<Change> ChangeFolder(FileSystem& files, const std::string& commandLine) {
  try {
    return std::make_unique<Change>(files, commandLine);
  } catch (const WriterBusy& busy) {
    // Without a note there is no run to name, and the original exception passes on unaltered.
    if (!busy.Holder()) throw;
    throw FileBusy(OtherRunText(*busy.Holder(), true) + "; nothing was changed", busy.Address());
  }
}

std::unique_ptr<Change> ChangeFolder(Platform& platform, const std::string& commandLine) {
  std::unique_ptr<Change> change = ChangeFolder(platform.files, commandLine);
  if (change->FinishedInterrupted()) {
    std::string line =
        "drevbank: finished a change of two files that an interrupted run had decided";
    line += kNativeLineEnd;
    platform.console.WriteError(line);
  }
  return change;
}

}  // namespace drevbank
