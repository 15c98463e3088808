/*
 * Checks FindSlot against small hand-built index tables sorted by code and then by id. The
 * expected result is the position where a new entry keeps that order, or nothing when the same
 * code and id are already present. One table-driven test covers the placements, and a second
 * covers the count argument.
 */
#include "bank/index_scan.h"

#include <gtest/gtest.h>

namespace bank {
namespace {

// Rows keep the order given and are not sorted here, so a caller must list them by ascending code,
// then id.
std::vector<IndexEntry> Table(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> rows) {
  std::vector<IndexEntry> entries;
  for (auto [code, id] : rows) {
    IndexEntry e;
    e.Code = code;
    e.Id = id;
    entries.push_back(e);
  }
  return entries;
}

struct Case {
  const char* what;
  std::vector<IndexEntry> table;
  std::uint16_t code;
  std::int32_t id;
  std::optional<std::uint32_t> slot;  // nothing: refused as a duplicate
};

TEST(FindSlot, ChoosesTheSlotThatKeepsTheTableInOrder) {
  // Code 0x300 fills slots 1 to 3, so id 7 belongs at slot 2, between ids 5 and 10, while id 20
  // takes slot 4, where 0xB00 now stands.
  const auto mixed = Table({{0x100, 5}, {0x300, 5}, {0x300, 10}, {0x300, 15}, {0xB00, 1}});
  const Case cases[] = {
      {"inside the category", mixed, 0x300, 7, 2},
      {"before the category's first", mixed, 0x300, 3, 1},
      {"behind the category's last", mixed, 0x300, 20, 4},
      {"duplicate in the middle", mixed, 0x300, 10, std::nullopt},
      {"duplicate, the category's last", mixed, 0x300, 15, std::nullopt},
      {"same number, other category", mixed, 0x100, 10, 1},
      {"same number as another category's", mixed, 0xB00, 5, 5},
      {"empty category between two", mixed, 0x700, 3, 4},
      {"empty category behind all", mixed, 0xC00, 3, 5},
      {"category below all", mixed, 0x000, 3, 0},
      {"empty table", {}, 0x100, 3, 0},
      {"one category, above all", Table({{0x100, 1}, {0x100, 2}}), 0x100, 9, 2},
      {"duplicate, the table's last", Table({{0x100, 1}, {0x100, 2}}), 0x100, 2, std::nullopt},
      {"byte order of the code", Table({{0x0003, 1}}), 0x300, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindSlot(c.table, static_cast<std::uint32_t>(c.table.size()), c.code, c.id), c.slot);
  }
}

TEST(FindSlot, JudgesOnlyTheEntriesTheCountsAnnounce) {
  // An entry beyond the sum of the counts is never looked at.
  auto table = Table({{0x100, 1}, {0x100, 9}});
  // Id 9 sits at slot 1, outside a count of 1, so it is no duplicate and the answer is the end of
  // the counted part.
  EXPECT_EQ(FindSlot(table, 1, 0x100, 9), 1u);
}

}  // namespace
}  // namespace bank
