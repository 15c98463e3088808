// drevbank apply: a script of drevmark and drevbank command lines, checked and applied in
// memory line by line, then committed at once.
#include "drevbank/apply.h"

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
#include "platform/code_page.h"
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
                         const std::vector<std::string>& words, FileSystem& files) {
  DrevmarkCommand command = ParseDrevmarkCommand(words, edition);
  // drevbank takes the language letter in either case (drevmark uses it as typed).
  if (command.bank.language == 'E' || command.bank.language == 'G') {
    command.bank.language = static_cast<char>(command.bank.language + 32);
  }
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
  // The line names the index it changed: on NHL 2002 the two languages' indexes share one
  // archive and the line's bank alone does not tell them apart.
  const BankFiles located = LocateBank(edition, command.bank.kind, command.bank.language);
  std::string index = IndexShown(files, edition, located);
  if (command.rename) {
    return {RenameChange{bank, oldId, codes.source, newId, codes.target, std::move(index)},
            std::nullopt};
  }
  return {ImportChange{bank, newId, codes.target, command.sound, std::move(index),
                       files.DisplayForm(located.BankPath)},
          std::nullopt};
}

ChangeValue ScriptLineEdit(FolderEdit& edit, const Edition& edition, const ScriptLine& line,
                           FileSystem& files) {
  if (!line.redirection.empty()) {
    throw Refusal(line.redirection +
                  " is a redirection, which a script's line cannot make: redirect the output "
                  "of drevbank apply instead");
  }
  std::vector<std::string> words = line.words;
  // A batch file's "@" (no echo of the command) says nothing to us.
  if (words[0].starts_with('@')) words[0].erase(0, 1);
  if (words[0].empty()) words.erase(words.begin());
  if (!words.empty() && IsDrevmarkProgram(words[0])) words.erase(words.begin());
  if (words.empty()) throw Refusal("a drevmark command without arguments");
  if (!words[0].empty() && words[0][0] == '-') return DrevmarkLine(edit, edition, words, files);
  const CommandRow* row = FindCommand(words[0]);
  if (row == nullptr || !row->inScript) {
    throw Refusal("'" + words[0] +
                  "' is neither a drevmark command nor add, delete, replace or rename");
  }
  ParsedCommand parsed;
  try {
    parsed = ParseCommandLine(words);
  } catch (const UsageError& error) {
    throw Refusal(Message(error));
  }
  if (parsed.command != row->command) throw Refusal("--help is no line of a script");
  const EditRequest& request = parsed.Get<EditRequest>();
  if (request.noHistory) throw Refusal("--no-history goes on the apply command, not on a line");
  if (request.dryRun) throw Refusal("--dry-run goes on the apply command, not on a line");
  if (parsed.options.json) throw Refusal("--json goes on the apply command, not on a line");
  // The script's own progress line counts its lines; a line's encoding shows none.
  return Edit(edit, edition, request.edit, files, platform::NoProgress());
}

}  // namespace

ScriptRun RunScript(const ApplyRequest& request, Platform& platform, Progress& shown,
                    bool everyBadLine) {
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
  std::size_t step = 0;
  for (const ScriptLine& line : lines) {
    progress.Step(step++);
    if (line.codePage && run.codePageLine == 0) run.codePageLine = line.number;
    const std::string where = "line " + std::to_string(line.number) + ": ";
    if (line.skipped) {
      run.lines.push_back({SkipChange{line.words}, line.number});
      continue;
    }
    ++run.commands;
    try {
      run.lines.push_back(ScriptLineEdit(*run.edit, edition, line, files));
      run.lines.back().line = line.number;
    } catch (const Refusal& refusal) {
      if (!everyBadLine) throw Refusal(where + Message(refusal));
      run.refused.push_back({run.lines.size(), line.number, where + Message(refusal)});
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

namespace {

/// The line's numbers, "3", "3 and 7", "3, 7 and 9".
std::string LineNumbers(const std::vector<int>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[i]);
  }
  return text;
}

void ErrorLine(Console& console, const std::string& text) {
  console.WriteError("drevbank: " + text + std::string(kNativeLineEnd));
}

}  // namespace

ApplyRequest ParseApply(const ArgumentLine& line) {
  if (line.words.size() != 1) throw UsageError("apply takes one script");
  return {line.words[0], line.Has(kNoHistoryOption), line.record};
}

int Apply(const ApplyRequest& apply, const RunOptions& options, Platform& platform, Output& out) {
  const std::unique_ptr<Change> change = ChangeFolder(platform, options.record);
  ScriptRun run = RunScript(apply, platform, out.progress(), options.dryRun);
  if (run.codePageLine != 0) {
    ErrorLine(platform.console, "line " + std::to_string(run.codePageLine) +
                                    " is not UTF-8: it and any other such line were read as "
                                    "text of code page " +
                                    std::to_string(AnsiCodePage()));
  }
  // What each line did comes before the commit, so that a commit that fails still shows it;
  // with --json a value a line. A dry run shows each line that cannot be done where it stands.
  std::vector<int> refusedLines;
  auto refusedBefore = [&](std::size_t before) {
    while (refusedLines.size() < run.refused.size() &&
           run.refused[refusedLines.size()].before == before) {
      const ScriptRun::Refused& refused = run.refused[refusedLines.size()];
      out.Flush();
      ErrorLine(platform.console, refused.message);
      refusedLines.push_back(refused.line);
    }
  };
  for (std::size_t i = 0; i < run.lines.size(); ++i) {
    refusedBefore(i);
    const ChangeValue& line = run.lines[i];
    out.Line(options.json ? RenderJson(line, options.dryRun) : ChangeText(line, options.dryRun));
  }
  refusedBefore(run.lines.size());
  if (!refusedLines.empty()) {
    out.Flush();
    ErrorLine(platform.console, "dry run: " + std::to_string(refusedLines.size()) + " of " +
                                    Counted(run.commands, "command") + " cannot be done (" +
                                    (refusedLines.size() == 1 ? "line " : "lines ") +
                                    LineNumbers(refusedLines) + "); nothing was changed");
    return kExitRefused;
  }
  if (options.dryRun) {
    ChangeReport checked;
    checked.dryRun = true;
    checked.commands = run.commands;
    checked.copied = run.edit->CopiedBanks();
    Render(checked, options, out, platform.console);
    return kExitSuccess;
  }
  Render(CommitScript(run, apply, *change), options, out, platform.console);
  return kExitSuccess;
}

}  // namespace drevbank
