// The category decision on any arguments and edition: a code, a refusal or a conversion
// failure, and an import into the play-by-play bank only ever into a category of the edition.
#include "drevmark/category.h"
#include "drevmark/console_protocol.h"
#include "fuzz_input.h"
#include "platform/failure.h"
#include "support/fake_platform.h"

using namespace drevmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  std::uint8_t flags = in.Byte();
  static const int kVersions[] = {2000, 2001, 2002, 2003};
  static const std::vector<std::vector<int>> kSets = {
      {1, 3, 7, 10}, {1, 3, 7, 10, 11}, {1, 3, 11}, {1, 3, 11}};
  const int v = flags & 3;
  const bool rink = flags & 4;
  const std::string command = (flags & 8) ? "-ren" : (flags & 16) ? "-add" : in.Text(4);
  std::vector<std::string> args = {rink ? "-rink" : "-pbp", command, in.Text(12), in.Text(12)};
  if (flags & 32) args.push_back(in.Text(12));
  fixture::RecordingConsole console;
  Platform platform{console, SystemFileSystem(), EmptyRegistry()};
  RunState state(args, platform);
  state.GameVersion = kVersions[v];
  state.Bank = rink ? BankKind::RinkSpeech : BankKind::PlayByPlay;
  for (int c : kSets[static_cast<std::size_t>(v)])
    state.CategorySet.set(static_cast<std::size_t>(c));
  try {
    ResolveCategory(state);
  } catch (const RunEnd& end) {
    FUZZ_REQUIRE(end.exitCode == kExitRefused);
    return 0;
  } catch (const Failure&) {
    return 0;
  }
  if (!rink && command == "-add") FUZZ_REQUIRE(state.CategorySet.test(state.TargetCode >> 8));
  if (rink && command == "-add") FUZZ_REQUIRE(state.TargetCode == kRinkCategoryCode);
  FUZZ_REQUIRE((state.TargetCode & 0xFF) == 0);
  return 0;
}
