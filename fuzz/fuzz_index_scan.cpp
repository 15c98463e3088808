// The index scan and slot search on any index bytes: a slot on the table's grid, no slot
// for a taken number, or a damaged-file failure; never a read outside the index.
#include "bank/index_scan.h"
#include "fuzz_input.h"
#include "platform/failure.h"
#include "platform/memory_stream.h"

using namespace bank;
using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  const std::uint16_t target = static_cast<std::uint16_t>(in.Byte() << 8);
  const std::uint16_t requested = in.Word();
  MemoryStream container(in.Rest());
  const std::uint64_t size64 = container.Size();
  try {
    std::optional<IndexImage> image =
        ScanIndex(container, EditionOf(2003), "audpbpe.idx", "required/audmisc/audpbpe.idx");
    FUZZ_REQUIRE(image.has_value());
    std::optional<std::uint32_t> slot =
        FindSlot(image->Entries(), image->EntrySum(), target, requested);
    if (!slot) return 0;
    FUZZ_REQUIRE(*slot <= image->EntrySum());
    FUZZ_REQUIRE(88 + 16ull * image->EntrySum() <= size64);
  } catch (const Failure&) {
    return 0;
  }
  return 0;
}
