/*
 * Lays out sound indexes and VIV archives as bytes, so that tests have expected results to compare
 * with. A model holds sounds or members as plain data, and its Build works out counts, sizes and
 * offsets unless an override replaces a number in the head. SampleIndex fills an index model with
 * generated sounds, and WithImported returns a changed copy that can be built in turn. The
 * remaining functions map an edition to the file names its folder uses.
 */
#include "support/game_folder.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>

namespace fixture {

// `length` must be at least 4, since the unsigned subtraction below would wrap. The id is part of
// the seed, so headers of one format with different ids start from different seeds.
Bytes Header(std::uint16_t formatTag, std::uint16_t headerId, std::size_t length) {
  Bytes out;
  AddLE16(out, formatTag);
  AddLE16(out, headerId);
  Bytes rest = Pattern(length - 4, formatTag * 131u + headerId);
  Add(out, rest);
  return out;
}

// With the default parts the head takes 88 bytes: 4, then 15 counts of 4, then 20, then the total.
// Each table entry takes 16, so with two sounds the first header stands at 120.
Bytes IndexModel::Build() const {
  const std::size_t n = sounds.size();
  // Slot 0 is never written. A sound whose code has a high byte of 0 or above 15 gets no count,
  // but it still adds to the total.
  std::array<std::uint32_t, 16> counts{};
  for (const Sound& s : sounds) {
    if ((s.code >> 8) >= 1 && (s.code >> 8) <= 15) ++counts[s.code >> 8];
  }
  if (countsOverride) counts = *countsOverride;

  Bytes out;
  Add(out, headStart);
  for (int k = 1; k <= 15; ++k) AddLE32(out, counts[k]);
  Add(out, headMiddle);
  AddLE32(out, totalOverride ? *totalOverride : static_cast<std::uint32_t>(n));

  std::vector<std::size_t> order = headerOrder;
  if (order.empty()) {
    order.resize(n);
    std::iota(order.begin(), order.end(), 0);
  }
  // Offsets are handed out in `order`, the same sequence in which the headers are written at the
  // end. `order` must name every position once: a sound left out would keep offset 0 and lose its
  // header.
  std::vector<std::uint32_t> offsets(n);
  std::uint32_t at = static_cast<std::uint32_t>(88 + 16 * n);
  for (std::size_t i : order) {
    offsets[i] = at;
    at += static_cast<std::uint32_t>(sounds[i].header.size());
  }
  for (std::size_t i = 0; i < n; ++i) {
    AddLE16(out, sounds[i].id);
    AddLE16(out, sounds[i].code);
    AddLE32(out, static_cast<std::uint32_t>(sounds[i].header.size()));
    AddLE32(out, offsets[i]);
    AddLE32(out, sounds[i].dataOffset);
  }
  for (std::size_t i : order) Add(out, sounds[i].header);
  return out;
}

IndexModel IndexModel::WithImported(const Sound& sound) const {
  IndexModel after = *this;
  auto before = [&](const Sound& s) {
    return s.code < sound.code || (s.code == sound.code && s.id < sound.id);
  };
  // The slot is the first sound that does not sort before the new one, so a sound with the same
  // code and id ends up after it.
  std::size_t slot = 0;
  while (slot < sounds.size() && before(sounds[slot])) ++slot;
  after.sounds.insert(after.sounds.begin() + static_cast<std::ptrdiff_t>(slot), sound);
  std::vector<std::size_t> order = headerOrder;
  if (order.empty()) {
    order.resize(sounds.size());
    std::iota(order.begin(), order.end(), 0);
  }
  // Sounds from the slot on have moved up by one in the table. Importing at slot 1 into the order
  // 0, 1, 2 gives 0, 2, 3 and then 1 at the end.
  for (std::size_t& i : order) {
    if (i >= slot) ++i;
  }
  order.push_back(slot);
  after.headerOrder = order;
  return after;
}

// The 16 bytes are signature, size, count and reserved, 4 each; the 9 are a member's offset, its
// size and the zero after its name. With `i` equal to the number of members, the result is the
// size of the whole archive.
std::uint32_t VivModel::OffsetOf(std::size_t i) const {
  std::uint32_t at = 16;
  for (const VivMember& m : members) at += static_cast<std::uint32_t>(9 + m.name.size());
  for (std::size_t j = 0; j < i; ++j) at += static_cast<std::uint32_t>(members[j].data.size());
  return at;
}

// The overrides change only the head; the directory keeps the true offsets and sizes.
Bytes VivModel::Build() const {
  std::uint32_t total = OffsetOf(members.size());
  Bytes out;
  Add(out, signature);
  AddBE32(out, archiveSizeOverride ? *archiveSizeOverride : total);
  AddBE32(out, static_cast<std::uint32_t>(
                   countOverride ? *countOverride : static_cast<std::int32_t>(members.size())));
  Add(out, reserved);
  for (std::size_t i = 0; i < members.size(); ++i) {
    AddBE32(out, OffsetOf(i));
    AddBE32(out, static_cast<std::uint32_t>(members[i].data.size()));
    Add(out, members[i].name);
    out.push_back(0);
  }
  for (const VivMember& m : members) Add(out, m.data);
  return out;
}

std::string ExecutableOf(int version) {
  switch (version) {
    case 2003:
      return "nhl2003.exe";
    case 2002:
      return "nhl2002.exe";
    case 2001:
      return "nhl2001.exe";
    default:
      return "nhl2k.exe";
  }
}

// On 2002 the language plays no part, as the index is a member of the archive that RinkContainerOf
// names too.
std::string PbpContainerOf(int version, char language) {
  std::string name = std::string("audpbp") + language + ".idx";
  if (version == 2002) return "required/audgame.viv";
  if (version == 2003) return "required/audmisc/" + name;
  return "required/" + name;
}

std::string RinkContainerOf(int version) {
  if (version == 2002) return "required/audgame.viv";
  if (version == 2003) return "required/audmisc/audrinke.idx";
  return "required/audrinke.idx";
}

IndexModel SampleIndex(const std::vector<std::uint16_t>& codes, std::size_t count,
                       std::uint16_t formatTag, std::uint32_t seed) {
  IndexModel model;
  std::uint32_t data = 0;
  // The sounds each category holds: an even share, but on the play-by-play bank the number
  // decides between categories 1 (below 800) and 3 (800 and up), so category 1 holds at most
  // 799 and the others share what it cannot hold.
  std::vector<std::size_t> inCodes(codes.size());
  for (std::size_t c = 0; c < codes.size(); ++c) {
    inCodes[c] = count / codes.size() + (c < count % codes.size() ? 1 : 0);
  }
  constexpr std::size_t kBelowSplit = 799;
  const std::size_t split = static_cast<std::size_t>(
      std::find(codes.begin(), codes.end(), std::uint16_t{0x0100}) - codes.begin());
  // With category 1 alone there is nobody to take the surplus, so its share stays whole and the
  // range check further down raises the error.
  if (split < codes.size() && codes.size() > 1 && inCodes[split] > kBelowSplit) {
    std::size_t surplus = inCodes[split] - kBelowSplit;
    inCodes[split] = kBelowSplit;
    // The surplus goes round one sound at a time. For 3000 sounds in codes 0x0100, 0x0300 and
    // 0x0500, each share is 1000; the first drops to 799 and the other two take 201, ending at
    // 1101 and 1100.
    for (std::size_t c = 0; surplus > 0; c = (c + 1) % codes.size()) {
      if (codes[c] == 0x0100) continue;
      ++inCodes[c];
      --surplus;
    }
  }
  for (std::size_t c = 0; c < codes.size(); ++c) {
    const std::size_t inCode = inCodes[c];
    const std::uint32_t first = codes[c] == 0x0300 ? 800 : 1;
    const std::uint32_t last = codes[c] == 0x0100 ? kBelowSplit : 0xFFFF;
    // Numbers 2 or 3 apart, closer where the category's range would not hold them.
    std::uint32_t step = codes[c] == 0x0100 ? 2 : 3;
    while (step > 1 && inCode > 0 && first + step * (inCode - 1) > last) --step;
    if (inCode > 0 && first + step * (inCode - 1) > last)
      throw std::runtime_error("category " + std::to_string(codes[c] >> 8) + " cannot hold " +
                               std::to_string(inCode) + " sounds");
    for (std::size_t i = 0; i < inCode; ++i) {
      Sound s;
      s.id = static_cast<std::uint16_t>(first + step * i);
      s.code = codes[c];
      s.header = Header(formatTag, s.id, 20 + (seed + i) % 40);
      s.dataOffset = data;
      // `data` runs on across categories, so offsets keep rising through the table, with gaps of
      // 1000 to 5999.
      data += 1000 + static_cast<std::uint32_t>((seed * 7 + i * 13) % 5000);
      model.sounds.push_back(std::move(s));
    }
  }
  return model;
}

}  // namespace fixture
