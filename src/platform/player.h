/// Playing a WAV on the machine's sound device. A program named by the environment variable
/// `DREVBANK_PLAYER` is used when set, with any arguments the variable gives (split as a
/// shell splits them on Linux, as Windows splits a command line there) and the WAV's path
/// last; otherwise on Windows the system's waveform audio, on Linux the first of `pw-play`,
/// `paplay`, `aplay` and `ffplay -nodisp -autoexit` found on the PATH. The player's exit
/// code tells whether it played; what it writes is shown only when it failed. The WAV lives
/// in a temporary file for the time it plays and is deleted afterwards.
#pragma once

#include <span>
#include <string>

namespace platform {

struct PlayOutcome {
  bool played = false;
  /// What was used ("aplay", the player's path), or why nothing could play.
  std::string detail;
};

/// Plays `wav` (a whole WAV file's bytes) to its end.
PlayOutcome PlayWav(std::span<const unsigned char> wav);

}  // namespace platform
