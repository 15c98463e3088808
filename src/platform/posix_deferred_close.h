/// The last close of replaced files that have no name any more, left to a process that
/// outlives this one: the file system gives a file's space back at its last close, which for
/// a file of hundreds of megabytes takes a while, and a run that has reported need not wait.
#pragma once

#include <vector>

namespace platform {

/// Closes `files` (descriptors) once this process has ended, in a grandchild that holds only
/// them and a pipe that ends with this process; where no such process can be made, closes
/// them here and now.
void CloseAfterExit(const std::vector<int>& files) noexcept;

}  // namespace platform
