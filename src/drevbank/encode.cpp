// drevbank encode: a WAV made into a sound pair (.hdr + .dat) like a model sound of a bank,
// ready for drevmark's import.
#include "drevbank/encode.h"

#include <cstdio>

#include "bank/refusal.h"
#include "drevbank/bank_names.h"
#include "drevbank/command_table.h"
#include "drevbank/commands.h"
#include "drevbank/messages.h"
#include "drevbank/requested_bank.h"
#include "drevbank/whole_file.h"
#include "edit/model_sound.h"
#include "platform/failure.h"
#include "platform/path_text.h"

namespace drevbank {

using namespace bank;
using namespace platform;

namespace {

/// The model sound of `bank` on disk that `request` names; refuses one whose header is not
/// recognised.
edit::ModelSound ModelInBank(ReadBank& bank, const SoundRequest& request) {
  const FoundSound found = FindSound(bank.image.Entries(), request.number, request.categoryCode);
  const std::vector<SoundListing> sounds = ListSounds(bank.image, bank.audio->Size());
  // The slot found among the image's entries indexes the listing, so both must come from the same
  // image and keep the same order.
  const SoundListing& s = sounds[found.slot];
  std::optional<edit::ModelSound> model;
  // A header that does not lie inside is not read at all. It leaves model empty and ends in the
  // same refusal as a header ModelOf does not recognise.
  if (s.headerInside) {
    // The end of the data is added up in 64 bits, so an offset near the top of the 32-bit range
    // cannot wrap to a small number: 0xFFFFFF00 + 0x200 gives 0x100000100.
    model = edit::ModelOf(StoredHeader(bank, s, bank.shownIndex), s.dataSize, *bank.audio,
                          s.dataOffset, std::uint64_t{s.dataOffset} + s.dataSize);
  }
  if (!model) throw NotAModelRefusal(request.number, s.code);
  return *model;
}

}  // namespace

// The cheap refusals come first, then the model, then the encoding; this function makes the folder
// and writes the pair only once the sound exists in memory. A missing model or an unreadable
// recording thus leaves no half-made output.
EncodedSound EncodeRequested(const EncodeRequest& request, Platform& platform, Progress& progress) {
  FileSystem& files = platform.files;
  const std::string headerPath = ReplaceExtension(request.output, ".hdr");
  const std::string dataPath = ReplaceExtension(request.output, ".dat");
  // Either file alone is enough to refuse, so a lone .hdr or .dat is not silently overwritten or
  // paired with a new partner.
  if (!request.force) {
    for (const std::string& path : {headerPath, dataPath}) {
      if (files.FileExists(path)) {
        throw Refusal(files.DisplayForm(path) + " exists already; give --force to overwrite it");
      }
    }
  }
  ReadBank bank = ReadRequested(files, request.model).bank;
  const edit::ModelSound model = ModelInBank(bank, request.model);
  // The model is passed as a value of its own, so the recording's last field, the number of a
  // sound to be like, stays empty.
  const edit::MadeSound encoded =
      edit::MakeLike(files,
                     edit::Recording{edit::WavSource::File(request.input), request.codec,
                                     request.bitrate, request.rate, std::nullopt},
                     model, progress);
  const sound::NewSound& made = encoded.sound;
  // Both paths derive from the same output, so the folder of one serves both. An empty folder part
  // means there is nothing to make.
  const std::string folder(FolderPart(dataPath));
  if (!folder.empty() && !files.MakeFolder(folder)) {
    throw Failure("FileCreateError", "Unable to create the folder " + files.DisplayForm(folder));
  }
  // The data goes first: if writing it throws, no new header is left pointing at data that was not
  // written.
  WriteWhole(files, dataPath, made.data);
  WriteWhole(files, headerPath, made.header);
  EncodedSound written;
  written.input = files.DisplayForm(request.input);
  written.model = request.model.number;
  written.index = bank.shownIndex;
  if (encoded.eaXaOfMicroTalk) written.codecNote = kMicroTalkModelNote;
  written.codec = sound::NewCodecName(encoded.codec);
  // Left empty for EA-XA. RenderText takes the missing rate as the sign to leave the codec out of
  // its line.
  if (encoded.codec != sound::NewCodec::EaXa) written.kbits = made.kbits;
  written.samples = made.samples;
  written.rate = made.rate;
  written.header = files.DisplayForm(headerPath);
  written.headerBytes = made.header.size();
  written.data = files.DisplayForm(dataPath);
  written.dataBytes = made.data.size();
  written.note = WithNote(encoded.readNote, RaisedRateNote(made.raisedFrom, made.raisedTo));
  return written;
}

void RenderText(const EncodedSound& encoded, Output& out) {
  char seconds[32];
  // Samples over rate gives the length: 33075 samples at 22050 Hz print as "1.500".
  std::snprintf(seconds, sizeof seconds, "%.3f",
                static_cast<double>(encoded.samples) / static_cast<double>(encoded.rate));
  if (!encoded.codecNote.empty()) out.Line(encoded.codecNote);
  std::string codec;
  if (encoded.kbits) codec = " in " + encoded.codec + " (" + KbitsText(*encoded.kbits) + " kbit/s)";
  out.Line(WithNote("encoded " + encoded.input + " like sound " + std::to_string(encoded.model) +
                        " of " + encoded.index + ": " + seconds + " s at " +
                        std::to_string(encoded.rate) + " Hz" + codec + "; " + encoded.header +
                        " (" + std::to_string(encoded.headerBytes) + " bytes), " + encoded.data +
                        " (" + std::to_string(encoded.dataBytes) + " bytes)",
                    encoded.note));
}

EncodeRequest ParseEncode(const ArgumentLine& line) {
  const CodecOptions codec = ReadCodecOptions(line);
  // Checked before words[0] and words[1] are read below.
  if (line.words.size() != 2) throw UsageError("encode takes INPUT.wav and OUTPUT");
  const std::optional<std::uint16_t> like = ReadLike(line);
  if (!like) throw UsageError("encode needs " + Option("--like") + " BANK NUMBER");
  const BankOptions options = ReadBankOptions(line);
  EncodeRequest encode;
  // Assigns only the BankRequest part of the model; the number follows separately. The bank comes
  // from --like and its language from --lang. likeBank is dereferenced here, so it must be set
  // whenever --like gave a number.
  static_cast<BankRequest&>(encode.model) = {
      {*line.likeBank, options.language}, options.category, options.categoryCode};
  encode.model.number = *like;
  encode.input = line.words[0];
  encode.output = line.words[1];
  encode.rate = ReadRate(line);
  encode.codec = codec.codec;
  encode.bitrate = codec.bitrate;
  encode.force = line.Has(kForceOption);
  return encode;
}

// The shared options go unused: encode takes no --json, so its result is always text. Failures
// leave as exceptions, and the only code returned is success.
int Encode(const EncodeRequest& request, const RunOptions&, Platform& platform, Output& out) {
  RenderText(EncodeRequested(request, platform, out.progress()), out);
  return kExitSuccess;
}

}  // namespace drevbank
