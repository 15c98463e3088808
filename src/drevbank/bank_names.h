/// How drevbank's output names banks, categories and numbers: a bank's short word and its
/// full name, a category by its number, a 16-bit value in hexadecimal, a MicroTalk rate and
/// the notes said of a sound made from a recording. The
/// text and JSON renderers of every command word them through these, so one bank reads alike
/// everywhere.
#pragma once

#include <cstdint>
#include <string>

#include "bank/game_folder.h"

namespace drevbank {

/// "pbp" or "rink"; "play-by-play" or "rink-speech".
const char* BankWord(bank::BankKind bank);
const char* BankName(bank::BankKind bank);
/// "category N" for a category code.
std::string CategoryText(std::uint16_t code);
/// `value` as "0xNNNN".
std::string Hex16(std::uint16_t value);
/// A MicroTalk rate in kbit/s to a tenth: "32.9".
std::string KbitsText(double kbits);
/// A loudness in LUFS or a level in dBFS to a tenth: "-23.4".
std::string LevelText(double level);

/// Said of a sound made in EA-XA like a MicroTalk model (`--codec ea-xa`).
inline constexpr const char* kMicroTalkModelNote = "the model is MicroTalk; the new sound is EA-XA";

/// `line` and `note` joined by "; " (either alone when the other is empty): a line and what
/// needs saying of how it came about (how a recording was read, a MicroTalk model).
std::string WithNote(const std::string& line, const std::string& note);

}  // namespace drevbank
