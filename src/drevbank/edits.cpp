// drevbank delete, replace and add: one edit of a bank, committed at once; the same edits
// serve the lines of an apply script.
#include "drevbank/edits.h"

#include "bank/category_codes.h"
#include "drevbank/bank_access.h"
#include "drevbank/commands.h"
#include "drevbank/history_note.h"

namespace drevbank {

using namespace drevmark;

/// One edit of a batch, from a request of the command line or a line of a script; what it
/// did, in one line.
std::string Edit(FolderEdit& edit, const Edition& edition, const Request& request,
                 FileSystem& files) {
  const BankRef bank{*request.bank, request.language};
  const BankFiles located = LocateBank(edition.version, bank.kind, bank.language);
  const std::string index = IndexShown(files, edition.version, located);
  if (request.command == Command::Delete) {
    IndexEntry gone = edit.Delete(bank, *request.number, request.categoryCode);
    return "deleted sound " + std::to_string(gone.Id) + " (" + CategoryText(gone.Code) + ") from " +
           index + "; its audio data stays in " + files.DisplayForm(located.BankPath) +
           ", where nothing refers to it any more";
  }
  IndexEntry added = edit.Replace(bank, *request.number, request.categoryCode, request.sound);
  return "replaced sound " + std::to_string(added.Id) + " (" + CategoryText(added.Code) + ") of " +
         index + " with " + request.sound + " (" + std::to_string(added.HeaderSize) +
         "-byte header; its audio data appended to " + files.DisplayForm(located.BankPath) + ")";
}

int EditCommand(const Request& request, Platform& platform, Output& out) {
  FileSystem& files = platform.files;
  const Edition& edition = RequireEdition(files);
  FolderEdit edit(files, edition);
  std::string did = Edit(edit, edition, request, files);
  AskForHistory(edit, request);
  edit.Commit();
  out.Line(did);
  ReportHistory(edit, files, platform.console, out);
  return kExitSuccess;
}

}  // namespace drevbank
