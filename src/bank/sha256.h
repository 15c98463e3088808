/// SHA-256 (FIPS 180-4), fed in pieces of any length. Where the file system cannot link, the
/// history records it of each container a change made, so that an undo can tell the
/// container's bytes from any file that holds them (a copied or restored game folder).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_stream.h"

namespace bank {

class Sha256 {
 public:
  Sha256();
  void Add(const void* bytes, std::size_t count);
  /// The digest of everything added, as 64 lowercase hex digits; the object is spent.
  std::string HexDigest();

  /// Whether the processor's SHA instructions are used where it has them (the tests compare
  /// the two ways).
  static bool useInstructions;

 private:
  void Block(const unsigned char* block);
  void Blocks(const unsigned char* blocks, std::size_t count);

  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> pending_{};
  std::size_t pendingCount_ = 0;
  std::uint64_t total_ = 0;
};

/// The digest of `count` bytes of `stream` from its start, read in large blocks.
std::string Sha256Of(platform::FileStream& stream, std::uint64_t count);

}  // namespace bank
