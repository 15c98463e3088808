#include "drevbank/history_note.h"

namespace drevbank {

using namespace drevmark;

void AskForHistory(FolderEdit& edit, const Request& request) {
  if (!Commits(request.command) || request.noHistory) return;
  edit.KeepHistory(request.commandLine.empty() ? std::string("drevbank") : request.commandLine);
}

void ReportHistory(const FolderEdit& edit, FileSystem& files, Console& console, Output& out) {
  const std::optional<KeptState>& kept = edit.History();
  if (!kept) return;
  const std::string folder = files.DisplayForm(kHistoryFolder);
  if (!kept->kept) {
    out.Flush();
    std::string line = "drevbank: the change was made, but no state of it could be kept in " +
                       folder + " (" + kept->problem + "); undo cannot take it back";
    line += kNativeLineEnd;
    console.WriteError(line);
  } else if (!kept->linked) {
    out.Line("this file system cannot link files: the replaced container was copied into " +
             folder + " (" + std::to_string(kept->copied) + " bytes)");
  }
}

}  // namespace drevbank
