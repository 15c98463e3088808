/*
 * Replaces a file through a working file beside it. The two writers of bytes and of stream ranges
 * only supply the fill step, so creating, publishing and failing are handled in one place.
 */
#include "drevbank/whole_file.h"

#include "bank/working_copy.h"
#include "platform/failure.h"
#include "platform/working_file.h"

namespace drevbank {

using namespace platform;

void WriteFile(FileSystem& files, const std::string& path,
               const std::function<void(FileStream&)>& fill, Flush flush) {
  WorkingFile file = WorkingFile::Beside(files, path, bank::kWorkingCopyPrefix);
  if (!file) {
    throw Failure("FileCreateError", "Unable to create a file beside " + files.DisplayForm(path));
  }
  // The content is complete before anything is published: an exception from `fill` leaves here
  // with `path` still untouched.
  NamingFullDisk(path, [&] { fill(*file); });
  if (!(flush == Flush::Now ? file.Publish(path) : file.PublishLater(path))) {
    throw Failure("FileReplaceError", "Unable to write " + files.DisplayForm(path));
  }
}

void WriteWhole(FileSystem& files, const std::string& path, const std::vector<unsigned char>& bytes,
                Flush flush) {
  WriteFile(
      files, path, [&](FileStream& file) { file.WriteExact(bytes.data(), bytes.size()); }, flush);
}

void CopyWhole(FileSystem& files, const std::string& path, FileStream& source, std::uint64_t at,
               std::uint64_t count, Flush flush) {
  WriteFile(
      files, path,
      [&](FileStream& file) {
        // The seek belongs to the fill step, so `source` is not moved when the working file cannot
        // be created. Afterwards its position is changed.
        source.Seek(static_cast<std::int64_t>(at), SeekOrigin::Begin);
        file.CopyFrom(source, count);
      },
      flush);
}

std::string PathIn(const std::string& folder, const std::string& name) {
  // Without the empty case, a bare name would become "\name", which Windows takes from the root of
  // the drive.
  return folder.empty() ? name : folder + "\\" + name;
}

}  // namespace drevbank
