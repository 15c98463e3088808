#include "drevmark/run.h"

#include <new>
#include <optional>

#include "bank/change.h"
#include "bank/folder_edit.h"
#include "bank/writer_lock.h"
#include "drevmark/console_protocol.h"
#include "drevmark/installed_from.h"
#include "drevmark/messages.h"
#include "frontend/drevmark_command.h"
#include "frontend/problem_words.h"
#include "platform/command_words.h"

namespace drevmark {

using namespace bank;
using namespace frontend;
using namespace platform;

namespace {

/// The command's steps and the engine's phases on the console: each one's text when it
/// begins, "Done" when it is done; a rename's step shows "Done" only once the edit is
/// committed, and a rename shows none of the commit's phases. An import whose edited
/// container cannot be put in place refuses in two lines (and the edit rolls back once the
/// refusal ends the run); a rename lets the failure be reported.
class ConsoleSteps : public EditObserver, public CommandSteps {
 public:
  ConsoleSteps(Console& console, bool import) : console_(console), import_(import) {}
  void Begin(CommandStep step) override {
    Progress(console_, text::StepText(step));
    if (step == CommandStep::Rename) renaming_ = true;
  }
  void Done(CommandStep) override { drevmark::Done(console_); }
  void Begin(EditPhase phase) override {
    if (import_) Progress(console_, text::StepText(phase));
  }
  void Done(EditPhase phase) override {
    if (!import_) return;
    drevmark::Done(console_);
    // The console has always shown the header's number and the index's entry count as steps
    // of their own between the index and the audio data.
    if (phase == EditPhase::WritingIndex) {
      for (std::string_view step : {text::kWritingHeader, text::kUpdatingEntries}) {
        Progress(console_, step);
        drevmark::Done(console_);
      }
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
  // The change holds the folder's writer lock until the run ends; another run that holds it
  // makes this one fail at once, as a file in use always has, and a lock's name that is no
  // file is refused. It first finishes a change of two files that an interrupted run decided.
  std::optional<Change> change;
  // The edit outlives a refusal: its files stay open until the refusal has been shown and
  // the run ends.
  std::optional<ConsoleSteps> steps;
  std::optional<FolderEdit> edit;
  try {
    change.emplace(platform.files, CommandLineText("drevmark", arguments));
    const DrevmarkCommand command = ParseDrevmarkCommand(arguments, *edition);
    steps.emplace(console, !command.rename);
    edit.emplace(platform.files, *edition, &*steps);
    const CheckedCommand checked = CheckCommand(*edit, command, *edition);
    Done(console);
    // The audio bank is opened for writing before the index is scanned, so a bank that
    // cannot be opened stops even a rename, as a single run of drevmark has always done.
    edit->OpenForWriting(command.bank);
    frontend::RunCommand(*edit, checked, &*steps);
    edit->Commit(*change);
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
    message = SharedWords(failure);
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
