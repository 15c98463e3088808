#include "bank/game_folder.h"

#include "bank/refusal.h"
#include "platform/path_text.h"

namespace drevmark {

namespace {

// In the order they are tested: a folder holding two editions' executables is the newer.
const Edition kEditions[] = {
    {"nhl2003.exe", 2003, {1, 3, 11}},
    {"nhl2002.exe", 2002, {1, 3, 11}},
    {"nhl2001.exe", 2001, {1, 3, 7, 10, 11}},
    {"ELITSERIEN & SM LIIGA 2001.EXE", 2001, {1, 3, 7, 10, 11}},
    {"nhl2k.exe", 2000, {1, 3, 7, 10}},
};

}  // namespace

std::bitset<256> Edition::CategorySet() const {
  std::bitset<256> set;
  for (int category : categories) set.set(static_cast<std::size_t>(category));
  return set;
}

const Edition* DetectEdition(FileSystem& files) {
  for (const Edition& edition : kEditions) {
    if (files.FileExists(edition.executable)) return &edition;
  }
  return nullptr;
}

BankFiles LocateBank(int version, BankKind bank, char language) {
  BankFiles found;
  if (bank == BankKind::PlayByPlay) {
    found.IndexName = std::string("audpbp") + language + ".idx";
    found.BankPath = "pbp\\" + ReplaceExtension(found.IndexName, ".big");
  } else {
    found.IndexName = "audrinke.idx";
    found.BankPath = "rinkspch\\" + ReplaceExtension(found.IndexName, ".big");
  }
  switch (version) {
    case 2002:
      found.ContainerPath = std::string(kVivArchivePath);
      break;
    case 2003:
      found.ContainerPath = "required\\audmisc\\" + found.IndexName;
      break;
    default:
      found.ContainerPath = "required\\" + found.IndexName;
  }
  return found;
}

std::string IndexShown(FileSystem& files, int version, const BankFiles& located) {
  std::string shown = files.DisplayForm(located.ContainerPath);
  return version == 2002 ? shown + " (" + located.IndexName + ")" : shown;
}

std::string IndexNotFound(FileSystem& files, int version, const BankFiles& located) {
  if (version != 2002) return std::string(refusal::kIndexNotFound);
  return files.DisplayForm(located.ContainerPath) + " holds no member " + located.IndexName +
         ": this game has no such play-by-play index";
}

WritableFile MakeWritable(FileSystem& files, const std::string& path) {
  if (!files.FileExists(path)) return WritableFile::Missing;
  if (files.IsReadOnly(path) && !files.ClearReadOnly(path)) return WritableFile::ReadOnly;
  return WritableFile::Ready;
}

}  // namespace drevmark
