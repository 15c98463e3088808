/// What each reading command, and compact and apply, takes of a request, and no more: the
/// bank and sound of list, info, play and a raw part; export's, encode's, verify's,
/// compact's, apply's and history drop's options. The command line's `Request` (or a request
/// of the page, read into one) is turned into one of these by one function each, and the
/// command's computation takes it, so a computation cannot read an option its command does
/// not have. The edits (add, delete, replace, rename) take the edit model's edit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "bank/game_folder.h"
#include "drevbank/command_line.h"
#include "edit/edit.h"
#include "sound/new_sound.h"

namespace drevbank {

/// Where the recording of an add or a replace from a WAV comes from: a file, or the bytes a
/// request of the page carried.
using edit::WavSource;

/// list: one bank, of one play-by-play category when asked.
struct BankRequest {
  bank::BankRef bank;                         // the bank and its language
  std::optional<int> category;                // the category number as given
  std::optional<std::uint16_t> categoryCode;  // and its code
};
BankRequest BankRequestOf(const Request& request);

/// info, a raw part of a sound (the page's), and the model of encode: one sound of a bank.
struct SoundRequest : BankRequest {
  std::uint16_t number = 0;
};
SoundRequest SoundRequestOf(const Request& request);

/// play, and the page's "K.wav": one variation of a sound, counted from 1.
struct VariationRequest {
  SoundRequest sound;
  int variation = 1;
};
VariationRequest VariationRequestOf(const Request& request);

/// export: one sound of a bank, or with `all` its sounds (of a category, of a range of
/// numbers), as raw pairs or WAVs into a folder.
struct ExportRequest {
  BankRequest bank;
  std::optional<std::uint16_t> number;  // without `all`: the sound
  bool all = false;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> numbers;  // --all: first and last
  bool skipExisting = false;
  bool wav = false;
  bool force = false;     // overwrite files that are there
  std::string outFolder;  // where the files go
};
ExportRequest ExportRequestOf(const Request& request);

/// encode: a recording made into a pair like a model sound.
struct EncodeRequest {
  SoundRequest model;
  std::string input;   // the WAV
  std::string output;  // the pair to write, its extension replaced
  std::optional<std::uint32_t> rate;
  std::optional<sound::NewCodec> codec;
  std::optional<double> bitrate;  // MicroTalk's frame rate (kbit/s)
  bool force = false;             // overwrite a pair that is there
};
EncodeRequest EncodeRequestOf(const Request& request);

/// verify: one bank, or none for every bank of the edition; `all` shows every finding as the
/// check makes it (a sound header's number from before a rename as a warning).
struct VerifyRequest {
  std::optional<bank::BankRef> only;
  bool all = false;
};
VerifyRequest VerifyRequestOf(const Request& request);

/// compact: one bank, or none for every bank of the edition.
struct CompactRequest {
  std::optional<bank::BankRef> only;
  bool dryRun = false;
  bool noHistory = false;
  /// The command line the history names the change by; empty for "drevbank compact".
  std::string commandLine;
};
CompactRequest CompactRequestOf(const Request& request);

/// apply: the script run into one batch, and how its commit is kept in the history.
struct ApplyRequest {
  std::string script;
  bool noHistory = false;
  std::string commandLine;  // the command line the history names the change by
};
ApplyRequest ApplyRequestOf(const Request& request);

/// add, delete, replace, rename: the edit, and how its commit is kept in the history.
struct EditRequest {
  Command command = Command::Delete;
  edit::Edit edit;
  bool dryRun = false;
  bool noHistory = false;
  /// The command line the history names the change by; empty for a script's line.
  std::string commandLine;
};
/// The edit `request` asks for; an add or a replace from a WAV reads its recording from
/// `wav` (a file the command line names, or the bytes the page carried).
EditRequest EditRequestOf(const Request& request, const edit::WavSource& wav);

/// history drop [N]: the newest `count` states taken out (or with `dryRun`, named).
struct HistoryDropRequest {
  unsigned count = 1;
  bool dryRun = false;
};
HistoryDropRequest HistoryDropRequestOf(const Request& request);

}  // namespace drevbank
