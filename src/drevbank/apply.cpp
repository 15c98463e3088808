// drevbank apply: a script of drevmark and drevbank command lines, checked and applied in
// memory line by line, then committed at once.
#include <algorithm>

#include "bank/category_codes.h"
#include "bank/int_conversion.h"
#include "bank/refusal.h"
#include "drevbank/bank_access.h"
#include "drevbank/command_table.h"
#include "drevbank/commands.h"
#include "drevbank/edits.h"
#include "drevbank/history_note.h"
#include "drevbank/script.h"
#include "platform/failure.h"

namespace drevbank {

using namespace drevmark;

namespace {

/// A sound number of a drevmark line, refused as the command line refuses it.
std::int32_t CheckedNumber(const std::string& text) {
  const Conversion conversion = ConvertInteger(text);
  if (!conversion.ok) throw Refusal("sound number '" + text + "' is not a number");
  const std::int32_t number = conversion.value;
  if (!IsSoundNumber(number)) throw Refusal(std::string(refusal::kNumberRange));
  return number;
}

/// A drevmark command line in a script, checked by drevmark's rules; what it did (`would`:
/// would do).
std::string DrevmarkLine(FolderEdit& edit, const Edition& edition, std::vector<std::string> args,
                         bool would) {
  if (args.size() < 4 || args.size() > 6) {
    throw Refusal("a drevmark command takes 4 to 6 arguments: (-pbp|-rink) (-add|-ren) ...");
  }
  char language = 'e';
  if (edition.version == 2002 && args.size() == 6) {
    const char first = args[5].empty() ? '\0' : args[5][0];
    if (!IsLanguageLetter(first)) throw Refusal(std::string(refusal::kIncorrectLanguage));
    language = first;
  }
  BankKind kind;
  if (args[0] == "-pbp") {
    kind = BankKind::PlayByPlay;
  } else if (args[0] == "-rink") {
    kind = BankKind::RinkSpeech;
  } else {
    throw Refusal(std::string(refusal::kUnrecognizableParameter) + args[0]);
  }
  if (args[1] != "-add" && args[1] != "-ren") {
    throw Refusal(std::string(refusal::kUnrecognizableParameter) + args[1]);
  }
  const bool rename = args[1] == "-ren";
  const CategoryChoice choice =
      ChooseCategory(kind, edition.CategorySet(), rename ? EditKind::Rename : EditKind::Import,
                     args.size() >= 5 ? args[4] : std::string());
  if (!choice.valid) throw Refusal(std::string(refusal::kBadCategory));
  const std::int32_t newId = CheckedNumber(args[3]);
  const std::int32_t oldId = rename ? CheckedNumber(args[2]) : 0;
  const std::uint16_t target = choice.byNumber ? CodeByNumber(newId) : choice.code;
  const std::uint16_t source = choice.byNumber ? CodeByNumber(oldId) : choice.code;
  const BankRef bank{kind, language};
  if (rename) {
    edit.Rename(bank, oldId, newId, source, target);
    return std::string(would ? "would rename" : "renamed") + " sound " + std::to_string(oldId) +
           " (" + CategoryText(source) + ") to " + std::to_string(newId) + " (" +
           CategoryText(target) + ") in the " + BankName(kind) + " bank";
  }
  IndexEntry added = edit.Import(bank, args[2], static_cast<std::uint16_t>(newId), target);
  return std::string(would ? "would import " : "imported ") + args[2] + " as sound " +
         std::to_string(added.Id) + " (" + CategoryText(added.Code) + ") into the " +
         BankName(kind) + " bank";
}

std::string ScriptLineEdit(FolderEdit& edit, const Edition& edition, std::vector<std::string> words,
                           FileSystem& files, bool dryRun) {
  std::string first = words[0];
  std::transform(first.begin(), first.end(), first.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  if (first == "drevmark" || first == "drevmark.exe") words.erase(words.begin());
  if (words.empty()) throw Refusal("a drevmark command without arguments");
  if (!words[0].empty() && words[0][0] == '-') return DrevmarkLine(edit, edition, words, dryRun);
  const CommandSpec* spec = FindCommand(words[0]);
  if (spec == nullptr || !spec->inScript) {
    throw Refusal("'" + words[0] + "' is neither a drevmark command nor add, delete or replace");
  }
  Request request;
  try {
    request = ParseCommandLine(words);
  } catch (const UsageError& error) {
    throw Refusal(error.what());
  }
  if (request.noHistory) throw Refusal("--no-history goes on the apply command, not on a line");
  request.dryRun = dryRun;
  return Edit(edit, edition, request, files);
}

}  // namespace

int Apply(const Request& request, Platform& platform, Output& out) {
  FileSystem& files = platform.files;
  std::string text;
  {
    std::unique_ptr<FileStream> script = files.Open(request.script, Access::Read);
    text.resize(static_cast<std::size_t>(script->Size()));
    script->ReadExact(text.data(), text.size());
  }
  const Edition& edition = RequireEdition(files);
  FolderEdit edit(files, edition);
  const std::vector<ScriptLine> lines = ReadScript(text);
  std::vector<std::string> done;
  std::size_t commands = 0;
  ProgressScope progress(out.progress(), "applying commands", lines.size());
  for (const ScriptLine& line : lines) {
    progress.Step(done.size());
    const std::string where = "line " + std::to_string(line.number) + ": ";
    if (line.skipped) {
      std::string text;
      for (const std::string& word : line.words) text += (text.empty() ? "" : " ") + word;
      done.push_back(where + (request.dryRun ? "would skip" : "skipped") +
                     " a batch file's line: " + text);
      continue;
    }
    ++commands;
    try {
      done.push_back(where + ScriptLineEdit(edit, edition, line.words, files, request.dryRun));
    } catch (const Refusal& refusal) {
      throw Refusal(where + refusal.what());
    } catch (const FileBusy& busy) {
      throw FileBusy(where + busy.what(), busy.Address());
    } catch (const Failure& failure) {
      throw Failure(failure.Kind(), where + failure.what(), failure.Address());
    }
  }
  for (const std::string& line : done) out.Line(line);
  if (request.dryRun) {
    out.Line("dry run: " + Counted(commands, "command") + " checked; nothing was changed");
    return kExitSuccess;
  }
  AskForHistory(edit, request);
  edit.Commit();
  out.Line("applied " + Counted(commands, "command") +
           (edit.ContainerShown().empty() ? std::string() : " to " + edit.ContainerShown()));
  ReportHistory(edit, files, platform.console, out);
  return kExitSuccess;
}

}  // namespace drevbank
