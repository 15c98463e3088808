// drevbank encode: a WAV made into a sound pair (.hdr + .dat) like a model sound of a bank,
// ready for drevmark's import.
#include <cstdio>

#include "bank/refusal.h"
#include "drevbank/bank_access.h"
#include "drevbank/commands.h"
#include "drevbank/model_sound.h"
#include "platform/failure.h"
#include "platform/path_text.h"

namespace drevbank {

using namespace drevmark;

int Encode(const Request& request, Platform& platform, Output& out) {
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
  ReadBank bank = ReadRequested(files, request).bank;
  const std::string& shownIndex = bank.shownIndex;
  const ModelSound model = ModelInBank(bank, *request.number, request.categoryCode, shownIndex);
  const sound::Recording recording = ReadRecording(files, request.input);
  const sound::NewSound made =
      EncodeLike(recording, model, request.rate, files.DisplayForm(request.input), out.progress());
  const std::string folder(FolderPart(dataPath));
  if (!folder.empty() && !files.MakeFolder(folder)) {
    throw Failure("FileCreateError", "Unable to create the folder " + files.DisplayForm(folder));
  }
  WriteWhole(files, dataPath, made.data);
  WriteWhole(files, headerPath, made.header);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f",
                static_cast<double>(made.samples) / static_cast<double>(made.rate));
  if (model.microTalk) out.Line(kMicroTalkModelNote);
  out.Line(WithNote("encoded " + files.DisplayForm(request.input) + " like sound " +
                        std::to_string(*request.number) + " of " + shownIndex + ": " + seconds +
                        " s at " + std::to_string(made.rate) + " Hz; " +
                        files.DisplayForm(headerPath) + " (" + std::to_string(made.header.size()) +
                        " bytes), " + files.DisplayForm(dataPath) + " (" +
                        std::to_string(made.data.size()) + " bytes)",
                    recording.note));
  return kExitSuccess;
}

}  // namespace drevbank
