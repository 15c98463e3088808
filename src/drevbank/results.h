/// What drevbank's commands compute, as values: the reading commands (list, info, verify,
/// history), the changes (delete, replace, add, undo) and the banks the page shows. Each
/// command fills its result, and one text renderer and one JSON renderer per result kind turn
/// it into what the command line prints (plain or with --json) and what the page's interface
/// answers. Paths in a result are already in the form users see them. The commands that
/// report as they go (play, export, encode, apply, compact) print their lines themselves, so
/// that what was done before a failure is still shown.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank_check.h"
#include "bank/history_store.h"
#include "drevbank/bank_access.h"
#include "drevbank/command_line.h"
#include "drevbank/output.h"
#include "drevbank/sound_view.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/progress.h"

namespace drevbank {

/// The bank a reading command looked at, as its results name it.
struct ShownBank {
  int edition = 0;
  drevmark::BankKind kind = drevmark::BankKind::PlayByPlay;
  std::optional<char> language;  // shown only where the edition has a bank per language
  std::string index;             // the index, as users see it named
  std::string audio;             // the audio bank
};
/// The bank `request` names, as read.
ShownBank Shown(drevmark::FileSystem& files, const Request& request, const RequestedBank& read);
/// Its JSON fields "edition", "bank" and "lang", without braces.
std::string EditionBankLanguageJson(const ShownBank& bank);

/// list: the sounds of one bank (of one category when asked), each with its length.
struct BankList {
  ShownBank bank;
  std::vector<drevmark::SoundListing> sounds;
  std::vector<SoundLength> lengths;  // one per sound
};
BankList ListBank(const Request& request, drevmark::Platform& platform);
void RenderText(const BankList& list, Output& out);
std::string RenderJson(const BankList& list);

/// info: one sound seen through its content.
struct SoundInfo {
  ShownBank bank;
  SoundView view;
};
SoundInfo InfoOf(const Request& request, drevmark::Platform& platform);
void RenderText(const SoundInfo& info, Output& out);
std::string RenderJson(const SoundInfo& info);

/// verify: the findings of every index checked and every recognised sound's streams walked.
struct Verification {
  int edition = 0;
  std::vector<drevmark::Finding> findings;
  std::size_t errors = 0;  // findings that are errors; the rest are warnings
};
Verification VerifyFolder(const Request& request, drevmark::Platform& platform,
                          drevmark::Progress& progress);
void RenderText(const Verification& verification, Output& out);
std::string RenderJson(const Verification& verification);

/// history: the states kept, newest first, and the bytes they keep on disk.
struct HistoryList {
  std::vector<drevmark::HistoryState> states;  // their paths as users see them
  std::uint64_t total = 0;                     // bytes kept on disk by the history folder
  std::string folder;                          // the history folder
};
HistoryList ListHistory(drevmark::FileSystem& files);
void RenderText(const HistoryList& history, Output& out);
std::string RenderJson(const HistoryList& history);

/// The banks of the game folder, one per tab of the page: on NHL 2002 the play-by-play
/// bank per language whose index is in the archive, then rink speech.
struct BankTabs {
  struct Tab {
    drevmark::BankKind kind;
    char language;
    const char* title;
  };
  int edition = 0;
  std::string folder;  // the game folder, as the page shows it
  std::vector<Tab> tabs;
};
BankTabs FolderBanks(drevmark::FileSystem& files, std::string folder);
std::string RenderJson(const BankTabs& banks);

/// delete, replace, add and undo: what a change did, a line each, and a warning for standard
/// error when the change was made but no state of it could be kept. The page shows the
/// lines as its message.
struct ChangeReport {
  std::vector<std::string> lines;
  std::optional<std::string> warning;  // without "drevbank: "
};
/// The lines on standard output, then the warning on standard error.
void RenderText(const ChangeReport& report, Output& out, drevmark::Console& console);
/// {"done": the lines, one text}.
std::string RenderJson(const ChangeReport& report);

/// delete, replace, add: the one edit `request` asks for, committed.
ChangeReport EditFolder(const Request& request, drevmark::Platform& platform);
/// undo: the newest kept state taken back (or with --dry-run, what that would do).
ChangeReport UndoNewestChange(const Request& request, drevmark::FileSystem& files);

/// A result as the command line asks for it: JSON with --json, else text.
template <class Result>
void Render(const Result& result, const Request& request, Output& out) {
  if (request.json) {
    out.Line(RenderJson(result));
  } else {
    RenderText(result, out);
  }
}

}  // namespace drevbank
