// drevbank export: a sound's stored header and audio data as a pair that imports again, or
// with --wav its variations decoded as WAV files.
#include <algorithm>

#include "bank/category_codes.h"
#include "bank/refusal.h"
#include "drevbank/bank_access.h"
#include "drevbank/commands.h"
#include "platform/failure.h"

namespace drevbank {

using namespace drevmark;

int Export(const Request& request, Platform& platform, Output& out) {
  FileSystem& files = platform.files;
  const Edition& edition = RequireEdition(files);
  ReadBank bank = Read(files, edition, *request.bank, request.language);
  const std::uint64_t bankSize = bank.audio->Size();
  const std::vector<SoundListing> sounds = ListSounds(bank.image, bankSize);
  struct Target {
    std::size_t sound;
    std::string name;
  };
  std::vector<Target> targets;
  if (request.all) {
    std::vector<std::string> taken;
    for (std::size_t i = 0; i < sounds.size(); ++i) {
      std::string name = "c";
      name += std::to_string(CategoryOf(sounds[i].code)) + "-" + std::to_string(sounds[i].number);
      // A number twice in one category: the later entries are told apart by their slot.
      if (std::find(taken.begin(), taken.end(), name) != taken.end()) {
        name += "-entry" + std::to_string(i);
      }
      taken.push_back(name);
      targets.push_back({i, name});
    }
  } else {
    FoundSound found = FindSound(bank.image.Entries(), *request.number, request.categoryCode);
    targets.push_back({found.slot, std::to_string(*request.number)});
  }

  const std::string folder = request.outFolder;
  auto pathOf = [&](const std::string& name) { return PathIn(folder, name); };
  if (!request.force) {
    for (const Target& target : targets) {
      for (const char* extension : {".hdr", ".dat"}) {
        if (files.FileExists(pathOf(target.name + extension))) {
          throw Refusal(files.DisplayForm(pathOf(target.name + extension)) +
                        " exists already; give --force to overwrite it");
        }
      }
    }
  }
  const std::string shownIndex = IndexShown(files, edition.version, bank.located);
  for (const Target& target : targets) StoredHeader(bank, sounds[target.sound], shownIndex);
  if (!folder.empty() && !files.MakeFolder(folder)) {
    throw Failure("FileCreateError", "Unable to create the folder " + files.DisplayForm(folder));
  }
  // The audio bank is read from its start to its end.
  std::vector<Target> byData = targets;
  std::stable_sort(byData.begin(), byData.end(), [&](const Target& a, const Target& b) {
    return sounds[a.sound].dataOffset < sounds[b.sound].dataOffset;
  });
  for (const Target& target : byData) {
    const SoundListing& s = sounds[target.sound];
    WriteWhole(files, pathOf(target.name + ".hdr"), StoredHeader(bank, s, shownIndex));
    CopyWhole(files, pathOf(target.name + ".dat"), *bank.audio, s.dataOffset, s.dataSize);
    if (!request.all) {
      out.Line("exported sound " + std::to_string(s.number) + " (category " +
               std::to_string(CategoryOf(s.code)) +
               "): " + files.DisplayForm(pathOf(target.name + ".hdr")) + " (" +
               std::to_string(s.headerSize) + " bytes), " +
               files.DisplayForm(pathOf(target.name + ".dat")) + " (" + std::to_string(s.dataSize) +
               " bytes)");
    }
  }
  if (request.all) {
    out.Line("exported " + std::to_string(targets.size()) + " sounds of " + shownIndex + " to " +
             (folder.empty() ? std::string("the current folder") : files.DisplayForm(folder)));
  }
  return kExitSuccess;
}

}  // namespace drevbank
