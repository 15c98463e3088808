/// Models of a game's sound files, laid out byte by byte for tests and for the sample
/// folder: a sound index from its list of sounds, a VIV archive from its members, and a
/// whole game folder for an edition. Expected results are computed by changing the model
/// and laying it out again, independently of the tool's own code.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace fixture {

struct Sound {
  std::uint16_t id = 0;
  std::uint16_t code = 0;  // category number × 256
  Bytes header;            // the stored sound header, FormatTag first
  std::uint32_t dataOffset = 0;
};

/// A sound header of `length` bytes with the given format tag and header id.
Bytes Header(std::uint16_t formatTag, std::uint16_t headerId, std::size_t length = 24);

struct IndexModel {
  Bytes headStart = {0x50, 0x42, 0x50, 0x21};  // head bytes 0 … 3
  Bytes headMiddle = Bytes(20, 0xA5);          // head bytes 64 … 83
  std::vector<Sound> sounds;                   // in table order
  /// Where each sound's header stands in the header area, by position in `sounds`;
  /// empty for table order.
  std::vector<std::size_t> headerOrder;
  /// Counts and total written instead of the ones the sounds give, for damaged indexes.
  std::optional<std::array<std::uint32_t, 16>> countsOverride;
  std::optional<std::uint32_t> totalOverride;

  Bytes Build() const;
  /// The model after importing `sound`: inserted after every sound that sorts before it,
  /// its header placed last in the header area.
  IndexModel WithImported(const Sound& sound) const;
};

struct VivMember {
  std::string name;
  Bytes data;
};

struct VivModel {
  Bytes signature = {'B', 'I', 'G', 'F'};
  Bytes reserved = {0, 0, 0, 0x10};
  std::vector<VivMember> members;
  std::optional<std::uint32_t> archiveSizeOverride;
  std::optional<std::int32_t> countOverride;

  Bytes Build() const;
  /// Where member `i` begins once built.
  std::uint32_t OffsetOf(std::size_t i) const;
};

/// File names of an edition's game folder, with "/" between folder and file.
std::string ExecutableOf(int version);
std::string PbpContainerOf(int version, char language = 'e');
std::string RinkContainerOf(int version);
inline const char* kPbpBank = "pbp/audpbpe.big";
inline const char* kGermanPbpBank = "pbp/audpbpg.big";
inline const char* kRinkBank = "rinkspch/audrinke.big";

/// A plausible bank: `count` sounds spread over `codes`, numbers rising within each code.
/// Category 1's numbers stay below 800 and category 3's from 800 on, as the play-by-play
/// bank's numbers decide between them: category 1 holds at most 799 sounds, the others share
/// the rest. Raises `std::runtime_error` when a category's numbers cannot hold its share.
IndexModel SampleIndex(const std::vector<std::uint16_t>& codes, std::size_t count,
                       std::uint16_t formatTag, std::uint32_t seed);

}  // namespace fixture
