/*
 * Settles an edit's category once, as a fixed code, a per-number choice or a refusal; only
 * play-by-play can refuse.
 */
#include "bank/category_codes.h"

namespace bank {

CategoryChoice ChooseCategory(BankKind bank, const std::bitset<256>& categories, EditKind kind,
                              std::optional<CategoryArgument> category) {
  const bool given = category.has_value();
  const std::uint16_t v = given ? static_cast<std::uint16_t>(category->value) : 0;
  CategoryChoice choice;
  if (bank == BankKind::PlayByPlay) {
    if (given && !category->number) return {false};
    // The range check must come first: bitset's test throws for 256 and above.
    const bool inSet = v <= 255 && categories.test(v);
    if (given && !inSet && kind == EditKind::Import) return {false};
    if (!given || v == 1 || v == 3) {
      choice.byNumber = true;
    } else {
      choice.code = CodeOf(v);
    }
    return choice;
  }
  // Only the low byte survives: renaming to 7 gives 0x0700, to 256 gives 0.
  choice.code = kind == EditKind::Import || !given ? kRinkCategoryCode : CodeOf(v);
  return choice;
}

}  // namespace bank
