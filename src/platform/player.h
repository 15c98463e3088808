/// Playing a WAV on the machine's sound device. A player the caller was told to use (a
/// program with any arguments, as one line of text) is used when given, split as a shell
/// splits it on Linux, as Windows splits a command line there, with the WAV's path last;
/// otherwise on Windows the system's waveform audio, on Linux the first of `pw-play`,
/// `paplay`, `aplay` and `ffplay -nodisp -autoexit` found on the PATH. The player's exit
/// code tells whether it played; what it writes is shown only when it failed. The WAV lives
/// in a temporary file for the time it plays and is deleted afterwards.
#pragma once

#include <span>
#include <string>

namespace platform {

struct PlayOutcome {
  bool played = false;
  /// What was used ("aplay", the player's path), or why nothing could play; empty where
  /// `chosen` tells why.
  std::string detail;
  /// What is wrong with the chosen player's line, where that is why nothing played.
  enum class Chosen { Fine, QuoteLeftOpen, NoProgram } chosen = Chosen::Fine;
};

/// Plays `wav` (a whole WAV file's bytes) to its end, with the player `chosen` when it is
/// not empty.
PlayOutcome PlayWav(std::span<const unsigned char> wav, const std::string& chosen = {});

}  // namespace platform
