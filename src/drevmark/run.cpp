#include "drevmark/run.h"

#include <new>
#include <optional>

#include "bank/drevmark_command.h"
#include "bank/folder_edit.h"
#include "bank/writer_lock.h"
#include "drevmark/console_protocol.h"
#include "drevmark/installed_from.h"
#include "drevmark/messages.h"
#include "platform/command_words.h"

namespace drevmark {

using namespace bank;
using namespace platform;

namespace {

/// The engine's steps on the console: each step's text when it begins, "Done" when it is
/// done; a rename's step shows "Done" only once the edit is committed. An import whose
/// edited container cannot be put in place refuses in two lines (and the edit rolls back
/// once the refusal ends the run); a rename lets the failure be reported.
class ConsoleSteps : public EditObserver {
 public:
  ConsoleSteps(Console& console, bool import) : console_(console), import_(import) {}
  void Begin(EditStep step) override {
    Progress(console_, text::StepText(step));
    if (step == EditStep::Renaming) renaming_ = true;
  }
  void Done(EditStep step) override {
    drevmark::Done(console_);
    // The console has always shown the index's entry count as a step of its own between the
    // header and the audio data.
    if (step == EditStep::WritingHeader) {
      Progress(console_, text::kUpdatingEntries);
      drevmark::Done(console_);
    }
  }
  void ContainerNotReplaced() override {
    if (import_) StopWithMessage(console_, {text::kCannotExpand, text::kIndexUnchanged});
  }
  void Committed() override {
    if (renaming_) drevmark::Done(console_);
    renaming_ = false;
  }

 private:
  Console& console_;
  bool import_;
  bool renaming_ = false;  // begun, ended by the commit
};

/// The command in drevmark's order: the argument count, "Checking parameters..." over the
/// edition, the registry step, the command's words and the engine's checks, then the edit
/// with its steps as the engine reports them.
void RunCommand(const std::vector<std::string>& arguments, Platform& platform) {
  Console& console = platform.console;
  if (!IsDrevmarkWordCount(arguments.size())) {
    StopWithMessage(console, std::span<const std::string_view>(text::kUsage));
  }
  Progress(console, text::kCheckingParameters);
  const Edition* edition = DetectEdition(platform.files);
  if (edition == nullptr) StopWithMessage(console, {text::kUnknownGame});
  if (!edition->registryKey.empty()) UpdateInstalledFrom(platform.registry, edition->registryKey);
  // The folder's writer lock, held until the run ends; another run that holds it makes this
  // one fail at once, as a file in use always has, and a lock's name that is no file is
  // refused. Its holder first finishes a change of two files that an interrupted run decided.
  std::optional<FolderWriter> writer;
  // The edit outlives a refusal: its files stay open until the refusal has been shown and
  // the run ends.
  std::optional<ConsoleSteps> steps;
  std::optional<FolderEdit> edit;
  try {
    writer.emplace(platform.files, CommandLineText("drevmark", arguments));
    const DrevmarkCommand command = ParseDrevmarkCommand(arguments, *edition);
    steps.emplace(console, !command.rename);
    edit.emplace(platform.files, *edition, &*steps);
    const FolderEdit::CheckedCommand checked = edit->Check(command);
    Done(console);
    // The audio bank is opened for writing before the index is scanned, so a bank that
    // cannot be opened stops even a rename.
    edit->OpenForWriting(command.bank);
    edit->Run(checked);
    edit->Commit();
  } catch (const Refusal& refusal) {
    StopWithRefusal(console, refusal);
  }
}

}  // namespace

int Run(std::vector<std::string> arguments, Platform& platform) {
  Console& console = platform.console;
  const char* kind = nullptr;
  std::string message;
  const void* address = nullptr;
  std::string more;
  try {
    RunCommand(arguments, platform);
    return kExitSuccess;
  } catch (const RunStopped& stopped) {
    return ExitCode(stopped.Kind());
  } catch (const WriterBusy& busy) {
    // The file in use, as always, and the run that holds the folder where it says so.
    kind = busy.Name();
    message = busy.what();
    address = busy.Address();
    if (busy.Holder()) more = text::OtherRunLine(*busy.Holder());
  } catch (const Failure& failure) {
    kind = failure.Name();
    message = failure.what();
    address = failure.Address();
  } catch (const std::bad_alloc&) {
    kind = "OutOfMemoryError";
    message = "Out of memory";
  } catch (const std::exception& error) {
    kind = "Error";
    message = error.what();
  }
  // The edit, and with it every open stream, is gone by now.
  try {
    ReportFailure(console, kind, message, address, more);
  } catch (...) {
  }
  return kExitFailure;
}

}  // namespace drevmark
