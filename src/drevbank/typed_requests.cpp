// The typed requests of the reading commands, the edits, compact and apply, each read from
// the command line's `Request`.
#include "drevbank/typed_requests.h"

namespace drevbank {

namespace {

/// The one bank a command that works on every bank unless told (verify, compact) is asked
/// for; none for every bank of the edition.
std::optional<bank::BankRef> OnlyBank(const Request& request) {
  // A language given without a bank is dropped here and does not narrow the choice.
  if (!request.bank) return std::nullopt;
  return bank::BankRef{*request.bank, request.language};
}

}  // namespace

BankRequest BankRequestOf(const Request& request) {
  // Unlike in `OnlyBank`, the bank is dereferenced unchecked, so the request must already hold
  // one.
  return {{*request.bank, request.language}, request.category, request.categoryCode};
}

SoundRequest SoundRequestOf(const Request& request) {
  SoundRequest sound;
  // Assigning through the base reference fills the inherited bank and category fields at once,
  // leaving `number` to be set separately.
  static_cast<BankRequest&>(sound) = BankRequestOf(request);
  sound.number = *request.number;
  return sound;
}

VariationRequest VariationRequestOf(const Request& request) {
  // A request that names no variation means the first.
  return {SoundRequestOf(request), request.variation.value_or(1)};
}

ExportRequest ExportRequestOf(const Request& request) {
  ExportRequest exported;
  exported.bank = BankRequestOf(request);
  // Passed on still optional, because an export with `all` may have no single number.
  exported.number = request.number;
  exported.all = request.all;
  exported.numbers = request.numbers;
  exported.skipExisting = request.skipExisting;
  exported.wav = request.wav;
  exported.force = request.force;
  exported.outFolder = request.outFolder;
  return exported;
}

EncodeRequest EncodeRequestOf(const Request& request) {
  EncodeRequest encode;
  // The model needs both a bank and a number in the request, as `SoundRequestOf` dereferences
  // them.
  encode.model = SoundRequestOf(request);
  encode.input = request.input;
  encode.output = request.output;
  encode.rate = request.rate;
  encode.codec = request.codec;
  encode.bitrate = request.bitrate;
  encode.force = request.force;
  return encode;
}

VerifyRequest VerifyRequestOf(const Request& request) { return {OnlyBank(request), request.all}; }

CompactRequest CompactRequestOf(const Request& request) {
  return {OnlyBank(request), request.dryRun, request.noHistory, request.commandLine};
}

ApplyRequest ApplyRequestOf(const Request& request) {
  return {request.script, request.noHistory, request.commandLine};
}

EditRequest EditRequestOf(const Request& request, const edit::WavSource& wav) {
  const bank::BankRef bank{*request.bank, request.language};
  // Called only for add and replace. `wav` and the codec options matter only when the request asks
  // for a WAV; otherwise the pair's name is all that is used.
  auto sound = [&]() -> edit::SoundInput {
    if (!request.wav) return edit::PairOnDisk{request.sound};
    return edit::Recording{wav, request.codec, request.bitrate, std::nullopt, request.likeNumber};
  };
  auto made = [&]() -> edit::Edit {
    switch (request.command) {
      case Command::Add:
        return edit::Import{bank, *request.number, request.category, sound()};
      case Command::Replace:
        return edit::Replace{bank, *request.number, request.category, sound()};
      case Command::Rename:
        // Rename alone needs `newNumber`, which must be present by now.
        return edit::Rename{bank, *request.number, *request.newNumber, request.category};
      // Delete is the default branch, so callers must pass one of the four edit commands; the
      // command itself is handed on unchanged beside the edit.
      default:
        return edit::Delete{bank, *request.number, request.category};
    }
  };
  return {request.command, made(), request.dryRun, request.noHistory, request.commandLine};
}

HistoryDropRequest HistoryDropRequestOf(const Request& request) {
  // Without a count, one state is dropped.
  return {request.dropCount.value_or(1), request.dryRun};
}

}  // namespace drevbank
