/*
 * Tells whether a file can be changed in place, copies it to a working file when it cannot, and
 * finds working files left by stopped runs. Whether a left file is still in use is judged only by
 * trying to open it.
 */
#include "bank/working_copy.h"

#include <algorithm>

#include "platform/failure.h"

namespace bank {

bool HasOtherNames(platform::FileSystem& files, platform::FileStream& file) {
  // The link count includes the file's own name, hence more than one. Without an identity, only
  // the symbolic link check decides.
  std::optional<platform::FileIdentity> identity = files.Identify(file);
  return (identity && identity->links > 1) || files.LinksOf(file.Name()).throughLink;
}

platform::WorkingFile CopyBeside(platform::FileSystem& files, platform::FileStream& file,
                                 std::uint64_t count, const std::string& shown) {
  platform::WorkingFile copy = platform::WorkingFile::BesideOpen(files, file, kWorkingCopyPrefix);
  if (!copy) {
    throw platform::Failure("FileCreateError",
                            "Unable to create a working copy of " + shown + " in its folder");
  }
  // Earlier reads may have left the stream elsewhere, and the copy must start at byte 0.
  file.Seek(0, platform::SeekOrigin::Begin);
  platform::NamingFullDisk(file.Name(), [&] { copy->CopyFrom(file, count); });
  return copy;
}

std::vector<LeftWorkingFile> LeftWorkingFiles(platform::FileSystem& files, std::string_view folder,
                                              std::initializer_list<std::string_view> prefixes) {
  std::vector<LeftWorkingFile> left;
  const std::optional<std::vector<std::string>> names = files.ListFiles(folder);
  if (!names) return left;
  platform::NoBusyWait atOnce(files);
  for (const std::string& name : *names) {
    if (std::none_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view prefix) { return name.starts_with(prefix); })) {
      continue;
    }
    // Folder "a" and name "~pv1" give "a\~pv1"; in the game folder the name stands alone.
    const std::string path = folder.empty() ? name : std::string(folder) + "\\" + name;
    try {
      left.push_back({path, files.Open(path, platform::Access::ReadWrite)->Size()});
    } catch (const platform::Failure&) {
      // Held by a run still at work (or not to be opened at all): not left behind.
    }
  }
  return left;
}

}  // namespace bank
