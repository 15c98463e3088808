// drevbank apply: a script of drevmark and drevbank command lines, checked and applied in
// memory line by line, then committed at once.
#include "drevbank/apply.h"

#include <algorithm>

#include "bank/folder_edit.h"
#include "bank/refusal.h"
#include "drevbank/bank_names.h"
#include "drevbank/command_table.h"
#include "drevbank/commands.h"
#include "drevbank/edits.h"
#include "drevbank/history_note.h"
#include "drevbank/messages.h"
#include "drevbank/other_run.h"
#include "drevbank/requested_bank.h"
#include "drevbank/script.h"
#include "frontend/drevmark_command.h"
#include "platform/failure.h"

namespace drevbank {

using namespace bank;
using namespace frontend;
using namespace platform;

namespace {

/// A drevmark command line in a script, checked by drevmark's rules and carried out by the
/// engine's one path for it; what it did. A line's category and numbers are checked before
/// its files.
ChangeValue DrevmarkLine(FolderEdit& edit, const Edition& edition,
                         const std::vector<std::string>& words) {
  const DrevmarkCommand command = ParseDrevmarkCommand(words, edition);
  CommandCategory(command, edition);
  const std::uint16_t newId = SoundNumberNamed<Refusal>(command.newNumber);
  const std::uint16_t oldId = command.rename ? SoundNumberNamed<Refusal>(command.oldNumber) : 0;
  const CheckedCommand checked = CheckCommand(edit, command, edition);
  RunCommand(edit, checked);
  const CommandCodes& codes = checked.codes;
  ChangedBank bank{command.bank.kind, std::nullopt};
  if (edition.HasLanguages() && command.bank.kind != BankKind::RinkSpeech) {
    bank.language = command.bank.language;
  }
  if (command.rename) {
    return {RenameChange{bank, oldId, codes.source, newId, codes.target, std::nullopt},
            std::nullopt};
  }
  return {ImportChange{bank, newId, codes.target, command.sound}, std::nullopt};
}

ChangeValue ScriptLineEdit(FolderEdit& edit, const Edition& edition, std::vector<std::string> words,
                           FileSystem& files) {
  std::string first = words[0];
  std::transform(first.begin(), first.end(), first.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  if (first == "drevmark" || first == "drevmark.exe") words.erase(words.begin());
  if (words.empty()) throw Refusal("a drevmark command without arguments");
  if (!words[0].empty() && words[0][0] == '-') return DrevmarkLine(edit, edition, words);
  const CommandRow* row = FindCommand(words[0]);
  if (row == nullptr || !row->inScript) {
    throw Refusal("'" + words[0] +
                  "' is neither a drevmark command nor add, delete, replace or rename");
  }
  Request request;
  try {
    request = ParseCommandLine(words);
  } catch (const UsageError& error) {
    throw Refusal(Message(error));
  }
  if (request.command != row->command) throw Refusal("--help is no line of a script");
  if (request.noHistory) throw Refusal("--no-history goes on the apply command, not on a line");
  if (request.dryRun) throw Refusal("--dry-run goes on the apply command, not on a line");
  if (request.json) throw Refusal("--json goes on the apply command, not on a line");
  // The script's own progress line counts its lines; a line's encoding shows none.
  return Edit(edit, edition, EditRequestOf(request, WavSource::File(request.sound)).edit, files,
              platform::NoProgress());
}

}  // namespace

ScriptRun RunScript(const ApplyRequest& request, Platform& platform, Progress& shown) {
  FileSystem& files = platform.files;
  std::string text;
  {
    std::unique_ptr<FileStream> script = files.Open(request.script, Access::Read);
    text.resize(static_cast<std::size_t>(script->Size()));
    script->ReadExact(text.data(), text.size());
  }
  const Edition& edition = RequireEdition(files);
  ScriptRun run;
  run.edit = std::make_unique<FolderEdit>(files, edition);
  run.edit->LeaveInputs();
  const std::vector<ScriptLine> lines = ReadScript(text);
  ProgressScope progress(shown, "applying commands", lines.size());
  for (const ScriptLine& line : lines) {
    progress.Step(run.lines.size());
    const std::string where = "line " + std::to_string(line.number) + ": ";
    if (line.skipped) {
      run.lines.push_back({SkipChange{line.words}, line.number});
      continue;
    }
    ++run.commands;
    try {
      run.lines.push_back(ScriptLineEdit(*run.edit, edition, line.words, files));
      run.lines.back().line = line.number;
    } catch (const Refusal& refusal) {
      throw Refusal(where + Message(refusal));
    } catch (const FileBusy& busy) {
      throw FileBusy(where + busy.what(), busy.Address());
    } catch (const Failure& failure) {
      throw Failure(failure.Kind(), failure.Name(), where + Message(failure), failure.Address());
    }
  }
  return run;
}

ChangeReport CommitScript(ScriptRun& run, const ApplyRequest& request, Change& change) {
  FileSystem& files = change.Files();
  AskForHistory(*run.edit, Command::Apply, request.commandLine, request.noHistory);
  run.edit->Commit(change);
  ChangeReport report;
  report.commands = run.commands;
  report.containers = run.edit->ContainerShown();
  report.copied = run.edit->CopiedBanks();
  NoteKept(run.edit->History(), files, report);
  return report;
}

int Apply(const Request& request, Platform& platform, Output& out) {
  const std::unique_ptr<Change> change = ChangeFolder(platform, request.commandLine);
  const ApplyRequest apply = ApplyRequestOf(request);
  ScriptRun run = RunScript(apply, platform, out.progress());
  // What each line did comes before the commit, so that a commit that fails still shows it;
  // with --json a value a line.
  for (const ChangeValue& line : run.lines) {
    out.Line(request.json ? RenderJson(line, request.dryRun) : ChangeText(line, request.dryRun));
  }
  if (request.dryRun) {
    ChangeReport checked;
    checked.dryRun = true;
    checked.commands = run.commands;
    checked.copied = run.edit->CopiedBanks();
    Render(checked, request, out, platform.console);
    return kExitSuccess;
  }
  Render(CommitScript(run, apply, *change), request, out, platform.console);
  return kExitSuccess;
}

}  // namespace drevbank
