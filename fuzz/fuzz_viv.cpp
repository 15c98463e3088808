// The VIV directory walk and update on any archive bytes: a member or none, a damaged-file
// failure, and an update that writes nothing outside the head and the directory.
#include "bank/viv_archive.h"
#include "fuzz_input.h"
#include "platform/failure.h"
#include "platform/memory_stream.h"

using namespace bank;
using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  const std::uint32_t growth = in.Word();
  MemoryStream archive(in.Rest());
  const std::uint64_t archiveSize = archive.Size();
  try {
    std::optional<VivEntry> index = LocateIndex(archive, "audpbpe.idx", "a");
    VivDirectory directory = ReadVivDirectory(archive, "a");
    if (index) FUZZ_REQUIRE(!directory.entries.empty());
    std::uint64_t end = 16;
    for (const VivEntry& e : directory.entries) {
      FUZZ_REQUIRE(e.position == end);
      FUZZ_REQUIRE(e.MemberName.size() <= kVivNameMax);
      end += e.Length();
    }
    std::vector<BytePatch> patches =
        UpdateVivDirectory(directory, index ? index->MemberOffset : 0, growth);
    for (const BytePatch& p : patches) FUZZ_REQUIRE(p.position + p.bytes.size() <= end);
    WritePatches(archive, patches);
    // A 50-character name's terminating zero may stand one byte past what was read.
    FUZZ_REQUIRE(archive.Size() <= std::max<std::uint64_t>(archiveSize, end));
  } catch (const Failure&) {
  }
  return 0;
}
