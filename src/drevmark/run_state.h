/// The state of one run of the classic command line, filled phase by phase: the arguments,
/// the edition and its categories, the bank's file locations, the category codes, the two
/// open bank streams and what the index scan found. The streams are declared so that the container
/// closes before the audio bank when the state goes away.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bank/game_folder.h"
#include "bank/index_image.h"
#include "platform/file_stream.h"
#include "platform/platform.h"

namespace drevmark {

struct RunState {
  RunState(std::vector<std::string> arguments, Platform& platform)
      : args(std::move(arguments)), platform(platform) {}

  /// Argument `position` counted from 1; an empty text beyond the count.
  const std::string& Arg(std::size_t position) const {
    static const std::string empty;
    return position >= 1 && position <= args.size() ? args[position - 1] : empty;
  }

  std::vector<std::string> args;
  Platform& platform;

  int GameVersion = 0;
  std::bitset<256> CategorySet;
  char LanguageLetter = 'e';
  BankKind Bank = BankKind::PlayByPlay;
  std::string IndexName;
  std::string BankPath;
  std::string ContainerPath;
  std::uint16_t TargetCode = 0;
  std::uint16_t SourceCode = 0;

  std::unique_ptr<FileStream> BankStream;
  std::unique_ptr<FileStream> ContainerStream;

  // Results of the index scan: the index in memory, the number of its entries, the
  // count of the target category and the slot for the requested number.
  IndexImage Image;
  std::uint32_t EntrySum = 0;
  std::uint16_t CategoryCount = 0;
  std::uint32_t Slot = 0;
  /// `IndexBase` + 88 + 16 × `Slot`: the slot's position in the container.
  std::uint32_t InsertPosition = 0;

  // Sound numbers once converted (argument 3 of a rename, argument 4).
  std::optional<std::int32_t> OldId;
  std::optional<std::int32_t> NewId;
};

/// Sound number argument 4 (`pbp_number` or `newID`), converted and checked to lie in
/// 0 … 65535 on its first use; refuses a number outside that range.
std::int32_t RequestedNumber(RunState& state);
/// Argument 3 of a rename (`oldID`), converted and checked likewise.
std::int32_t OldNumber(RunState& state);

}  // namespace drevmark
