/// What one edit of a bank takes — add, delete, replace or rename — and no more: read from a
/// command line, a line of an `apply` script or a request of the page. The recording an add
/// or a replace from a WAV encodes travels beside it (`RecordingSource`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bank/game_folder.h"
#include "drevbank/command_line.h"
#include "sound/new_sound.h"

namespace drevbank {

struct SoundEditRequest {
  Command command = Command::Delete;  // add, delete, replace or rename
  bank::BankRef bank;                 // the bank and its language
  std::uint16_t number = 0;           // the sound
  std::optional<int> category;        // the category number as given
  std::optional<std::uint16_t> categoryCode;
  std::optional<std::uint16_t> newNumber;  // rename: the sound's new number
  /// add, replace: the .hdr/.dat pair; with `wav`, the name the recording goes by.
  std::string sound;
  bool wav = false;                         // add, replace: from a WAV recording
  std::optional<std::uint16_t> likeNumber;  // add --wav: the model's number
  std::optional<sound::NewCodec> codec;     // from a WAV: the codec chosen
  std::optional<double> bitrate;            // and the MicroTalk frame rate (kbit/s)
  bool dryRun = false;
  bool noHistory = false;
  /// The command line the history names the change by; empty for a script's line.
  std::string commandLine;
};

/// The edit a request of add, delete, replace or rename (with its bank and number) asks for.
SoundEditRequest SoundEditOf(const Request& request);

}  // namespace drevbank
