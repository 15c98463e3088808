/// drevbank export: a sound's raw pair or its variations as WAVs written into a folder, one
/// sound or every sound of a bank; and the raw pair's bytes for the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drevbank/command_line.h"
#include "drevbank/output.h"
#include "drevbank/requested_bank.h"
#include "platform/platform.h"
#include "platform/progress.h"

namespace drevbank {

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
ExportRequest ParseExport(const ArgumentLine& line);

/// The stored header (`header`) or the audio data of the sound `request` names: the bytes of
/// the raw pair `export` writes.
std::vector<unsigned char> RawPart(const SoundRequest& request, platform::Platform& platform,
                                   bool header);

/// export: what was written. One sound: its files (the raw pair with their sizes, or its
/// WAVs); --all: the counts, and with --wav the sounds skipped because they cannot be decoded.
struct ExportReport {
  struct Sound {
    std::uint16_t number = 0;
    std::uint16_t code = 0;
    std::vector<std::string> files;    // as users see them named
    std::vector<std::uint64_t> bytes;  // the raw pair's sizes
  };
  bool wav = false;
  bool all = false;
  std::vector<Sound> exported;  // without --all
  std::size_t sounds = 0;       // exported
  std::size_t files = 0;        // written
  std::size_t kept = 0;         // sounds whose files were there already (--skip-existing)
  std::vector<std::string> skipped;
  std::string index;  // the bank's index
  std::string where;  // the folder written to
};
ExportReport ExportRequested(const ExportRequest& request, platform::Platform& platform,
                             platform::Progress& progress);
void RenderText(const ExportReport& report, Output& out);
int Export(const ExportRequest& request, const RunOptions& options, platform::Platform& platform,
           Output& out);

}  // namespace drevbank
