/// Moves a run of fixed-size records one slot inside a stream and zeroes the slot the run
/// leaves behind; the stream keeps its length. The rename uses it to take an entry out of
/// its slot in the entry table and open a zeroed slot where the entry now belongs.
#pragma once

#include <cstdint>

#include "platform/file_stream.h"

namespace bank {

/// Slot k is the `recordSize` bytes at `startPosition` + k × `recordSize`.
/// Toward the start, the records of slots 1 … c move to slots 0 … c−1 and slot c becomes
/// zeros; toward the end, slots 0 … c−1 move to 1 … c and slot 0 becomes zeros. With
/// c ≤ 0 only slot 0 becomes zeros. On return the stream stands just past the zeroed slot.
/// The bytes move in large blocks, in an order that never overwrites bytes not yet read.
void ShiftRecords(platform::FileStream& stream, std::int32_t recordSize, std::int32_t recordCount,
                  std::int32_t startPosition, bool towardStart);

}  // namespace bank
