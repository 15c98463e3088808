// drevbank encode: a WAV made into a sound pair (.hdr + .dat) like a model sound of a bank,
// ready for drevmark's import.
#include <cstdio>

#include "bank/refusal.h"
#include "drevbank/bank_names.h"
#include "drevbank/commands.h"
#include "drevbank/model_sound.h"
#include "drevbank/requested_bank.h"
#include "drevbank/results.h"
#include "drevbank/whole_file.h"
#include "platform/failure.h"
#include "platform/path_text.h"

namespace drevbank {

using namespace bank;
using namespace platform;

EncodedSound EncodeRequested(const EncodeRequest& request, Platform& platform, Progress& progress) {
  FileSystem& files = platform.files;
  const std::string headerPath = ReplaceExtension(request.output, ".hdr");
  const std::string dataPath = ReplaceExtension(request.output, ".dat");
  if (!request.force) {
    for (const std::string& path : {headerPath, dataPath}) {
      if (files.FileExists(path)) {
        throw Refusal(files.DisplayForm(path) + " exists already; give --force to overwrite it");
      }
    }
  }
  ReadBank bank = ReadRequested(files, request.model).bank;
  const ModelSound model =
      ModelInBank(bank, request.model.number, request.model.categoryCode, bank.shownIndex);
  const std::unique_ptr<OpenedRecording> recording =
      OpenRecording(files, RecordingSource::File(request.input));
  const sound::Encoding encoding = EncodingFor(model, request.codec, request.bitrate);
  const sound::NewSound made = EncodeLike(*recording, model, request.rate, encoding,
                                          files.DisplayForm(request.input), progress);
  const std::string folder(FolderPart(dataPath));
  if (!folder.empty() && !files.MakeFolder(folder)) {
    throw Failure("FileCreateError", "Unable to create the folder " + files.DisplayForm(folder));
  }
  WriteWhole(files, dataPath, made.data);
  WriteWhole(files, headerPath, made.header);
  EncodedSound encoded;
  encoded.input = files.DisplayForm(request.input);
  encoded.model = request.model.number;
  encoded.index = bank.shownIndex;
  encoded.codecNote = CodecNote(model, encoding);
  encoded.codec = sound::NewCodecName(encoding.codec);
  if (encoding.codec != sound::NewCodec::EaXa) encoded.kbits = made.kbits;
  encoded.samples = made.samples;
  encoded.rate = made.rate;
  encoded.header = files.DisplayForm(headerPath);
  encoded.headerBytes = made.header.size();
  encoded.data = files.DisplayForm(dataPath);
  encoded.dataBytes = made.data.size();
  encoded.note = recording->Note();
  return encoded;
}

void RenderText(const EncodedSound& encoded, Output& out) {
  char seconds[32];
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

int Encode(const Request& request, Platform& platform, Output& out) {
  RenderText(EncodeRequested(EncodeRequestOf(request), platform, out.progress()), out);
  return kExitSuccess;
}

}  // namespace drevbank
