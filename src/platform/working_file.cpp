/*
 * Keeps either an open stream or a closed file's name, never both once a call returns, and Discard
 * deletes through whichever is set.
 */
#include "platform/working_file.h"

namespace platform {

WorkingFile WorkingFile::Closed(FileSystem& files, std::string path) {
  WorkingFile file(files, nullptr);
  file.closed_ = std::move(path);
  return file;
}

WorkingFile::WorkingFile(WorkingFile&& other) noexcept
    : files_(other.files_), stream_(std::move(other.stream_)), closed_(std::move(other.closed_)) {
  // A moved-from string may keep its text, and the other's destructor would then remove the file
  // by that name.
  other.closed_.clear();
}

WorkingFile& WorkingFile::operator=(WorkingFile&& other) noexcept {
  if (this != &other) {
    Discard();
    files_ = other.files_;
    stream_ = std::move(other.stream_);
    closed_ = std::move(other.closed_);
    other.closed_.clear();
  }
  return *this;
}

std::string WorkingFile::Close() {
  // Flushed before anything changes, so a throw here leaves the stream to Discard.
  stream_->Flush();
  closed_ = stream_->Name();
  stream_.reset();
  return closed_;
}

void WorkingFile::Reopen() {
  stream_ = files_->Open(closed_, Access::ReadWrite);
  closed_.clear();
}

std::string WorkingFile::Release() noexcept {
  std::string name = std::move(closed_);
  closed_.clear();
  return name;
}

void WorkingFile::Discard() noexcept {
  if (stream_) {
    files_->Discard(std::move(stream_));
  } else if (!closed_.empty()) {
    files_->Remove(closed_);
    closed_.clear();
  }
}

}  // namespace platform
