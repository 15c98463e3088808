#include "platform/posix_deferred_close.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

void CloseAfterExit(const std::vector<int>& files) noexcept {
  if (files.empty()) return;
  // The last close of a file without a name gives its space back, which the file system does
  // before the close returns. A grandchild makes that last close once this process has ended
  // (the end of a pipe it waits on), so that this run ends without waiting; its parent ends
  // at once, so it is reparented and never waited for. It first closes every descriptor but
  // those files and the pipe's end (the console's pipes end when this process ends), and
  // calls nothing but the system.
  int ended[2];
  pid_t child = -1;
  if (::pipe2(ended, O_CLOEXEC) == 0) {
    std::vector<int> kept = files;
    kept.push_back(ended[0]);
    std::sort(kept.begin(), kept.end());
    child = ::fork();
    if (child == 0) {
      if (::fork() == 0) {
        ::close(ended[1]);  // else the pipe would never end
        unsigned int next = 0;
        bool closed = true;
        for (int fd : kept) {
          if (static_cast<unsigned int>(fd) > next) {
            closed = ::close_range(next, static_cast<unsigned int>(fd) - 1, 0) == 0 && closed;
          }
          next = static_cast<unsigned int>(fd) + 1;
        }
        closed = ::close_range(next, ~0U, 0) == 0 && closed;
        for (int fd = 0; !closed && fd < 1024; ++fd) {
          // A system without close_range: the descriptors a run may have open.
          if (!std::binary_search(kept.begin(), kept.end(), fd)) ::close(fd);
        }
        char byte;
        while (::read(ended[0], &byte, 1) < 0 && errno == EINTR) {
        }
        for (int fd : files) ::close(fd);
      }
      ::_exit(0);
    }
    if (child > 0) ::waitpid(child, nullptr, 0);
    ::close(ended[0]);
    // ended[1] stays open until this process ends.
  }
  // Where there is no grandchild, the space is given back here.
  for (int fd : files) ::close(fd);
}

}  // namespace platform
