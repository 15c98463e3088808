/*
 * Turns a category argument into a CategoryChoice: for play-by-play it may be refused or leave the
 * code to the sound number, while for another bank it is never refused.
 */
#include "bank/category_codes.h"

#include "bank/int_conversion.h"

namespace bank {

CategoryChoice ChooseCategory(BankKind bank, const std::bitset<256>& categories, EditKind kind,
                              std::string_view argument) {
  const bool given = !argument.empty();
  const Conversion conversion = ConvertInteger(argument);
  const std::uint16_t v = static_cast<std::uint16_t>(conversion.value);
  CategoryChoice choice;
  if (bank == BankKind::PlayByPlay) {
    if (given && !conversion.ok) return {false};
    // The range is tested first because std::bitset::test throws for a position of 256 or more.
    const bool inSet = v <= 255 && categories.test(v);
    if (given && !inSet && kind == EditKind::Import) return {false};
    if (!given || v == 1 || v == 3) {
      choice.byNumber = true;
    } else {
      choice.code = CodeOf(v);
    }
    return choice;
  }
  choice.code = kind == EditKind::Import || !given ? kRinkCategoryCode : CodeOf(v);
  return choice;
}

}  // namespace bank
