// The category decision of drevmark's command on any arguments and edition: codes, a
// refusal or a conversion failure, and an import into the play-by-play bank only ever into a
// category of the edition.
#include "bank/refusal.h"
#include "frontend/drevmark_command.h"
#include "fuzz_input.h"
#include "platform/failure.h"

using namespace bank;
using namespace frontend;
using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  std::uint8_t flags = in.Byte();
  static const int kVersions[] = {2000, 2001, 2002, 2003};
  const Edition& edition = EditionOf(kVersions[flags & 3]);
  const bool rink = flags & 4;
  const std::string command = (flags & 8) ? "-ren" : (flags & 16) ? "-add" : in.Text(4);
  std::vector<std::string> args = {rink ? "-rink" : "-pbp", command, in.Text(12), in.Text(12)};
  if (flags & 32) args.push_back(in.Text(12));
  CommandCodes codes;
  try {
    codes = ResolveCodes(ParseDrevmarkCommand(args, edition), edition);
  } catch (const Refusal&) {
    return 0;
  } catch (const Failure&) {
    return 0;
  }
  if (!rink && command == "-add") FUZZ_REQUIRE(edition.CategorySet().test(codes.target >> 8));
  if (rink && command == "-add") FUZZ_REQUIRE(codes.target == kRinkCategoryCode);
  FUZZ_REQUIRE((codes.target & 0xFF) == 0);
  return 0;
}
