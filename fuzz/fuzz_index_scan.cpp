// The index scan and slot search on any index bytes: a slot on the table's grid, a refusal,
// or a damaged-file failure; never a read outside the index.
#include "drevmark/console_protocol.h"
#include "drevmark/parse_index.h"
#include "fuzz_input.h"
#include "platform/failure.h"
#include "platform/memory_stream.h"
#include "support/fake_platform.h"

using namespace drevmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  const std::uint16_t target = static_cast<std::uint16_t>(in.Byte() << 8);
  const std::uint16_t requested = in.Word();
  fixture::RecordingConsole console;
  Platform platform{console, SystemFileSystem(), EmptyRegistry()};
  RunState state({"-pbp", "-add", "snd", std::to_string(requested)}, platform);
  state.GameVersion = 2003;
  state.ContainerPath = "required\\audmisc\\audpbpe.idx";
  state.TargetCode = target;
  state.ContainerStream = std::make_unique<MemoryStream>(in.Rest());
  const std::uint64_t size64 = state.ContainerStream->Size();
  try {
    ParseIndex(state);
  } catch (const RunEnd&) {
    return 0;
  } catch (const Failure&) {
    return 0;
  }
  FUZZ_REQUIRE(state.InsertPosition >= 88);
  FUZZ_REQUIRE((state.InsertPosition - 88) % 16 == 0);
  FUZZ_REQUIRE((state.InsertPosition - 88) / 16 <= state.EntrySum);
  FUZZ_REQUIRE(88 + 16ull * state.EntrySum <= size64);
  return 0;
}
