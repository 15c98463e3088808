/// Category codes and the rules that turn a category number into them: an entry's
/// `CategoryCode` is its category number in the high byte. Play-by-play categories 1 and 3
/// are one range of sound numbers split at 800, so for them (or when no category is
/// given) the number decides; rink speech imports always go to category 5.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

#include "bank/game_folder.h"

namespace bank {

inline constexpr std::uint16_t kCategory1Code = 0x0100;
inline constexpr std::uint16_t kCategory3Code = 0x0300;
inline constexpr std::uint16_t kRinkCategoryCode = 0x0500;
/// Play-by-play numbers from here on belong to category 3, below it to category 1.
inline constexpr std::int32_t kCategory3FirstNumber = 800;

/// The code of category 1 or 3, whichever holds `number`.
inline constexpr std::uint16_t CodeByNumber(std::int32_t number) {
  return number >= kCategory3FirstNumber ? kCategory3Code : kCategory1Code;
}
/// The code of a category number, in 16 bits.
inline constexpr std::uint16_t CodeOf(std::uint16_t category) {
  return static_cast<std::uint16_t>(category << 8);
}

enum class EditKind { Import, Rename };

/// What a category argument decides.
struct CategoryChoice {
  bool valid = true;       // false: the argument is refused
  bool byNumber = false;   // true: each code follows its sound number (categories 1 and 3)
  std::uint16_t code = 0;  // the code otherwise
};

/// A category as a front end read it: a number, or a text that is none (`number` false),
/// of which `value` is then what the digits before the first one that is not a digit
/// give, without their sign: a rink-speech rename takes that, as it always has.
struct CategoryArgument {
  std::int32_t value = 0;
  bool number = true;
};

/// The decision for a category (none when none is given) on `bank` of an edition with
/// play-by-play categories `categories`. An import must name a category the edition has; a
/// rename takes any number. A play-by-play category takes its low 16 bits (65537 is 1).
CategoryChoice ChooseCategory(BankKind bank, const std::bitset<256>& categories, EditKind kind,
                              std::optional<CategoryArgument> category);

}  // namespace bank
