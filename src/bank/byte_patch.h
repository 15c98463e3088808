/// Bytes to be written at a position of a stream. The operations collect their changes to
/// the working copy as patches and write them together, one write for every run of
/// adjacent patches, so no change costs a system call per entry.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/file_stream.h"

namespace bank {

struct BytePatch {
  std::uint64_t position = 0;
  std::vector<unsigned char> bytes;
};

/// Writes every patch, later patches over earlier ones where they overlap.
void WritePatches(platform::FileStream& stream, std::vector<BytePatch> patches);

}  // namespace bank
