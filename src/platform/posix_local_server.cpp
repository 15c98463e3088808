#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/failure.h"
#include "platform/local_server.h"

extern char** environ;

namespace platform {

namespace {

Failure RandomError(int error) {
  return Failure("RandomSourceError",
                 std::string("The system's random source failed: ") + std::strerror(error));
}

/// `/dev/urandom`, for kernels without getrandom.
void FillFromDevice(unsigned char* buffer, std::size_t count) {
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw RandomError(errno);
  while (count > 0) {
    ssize_t n = ::read(fd, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : EIO;
      ::close(fd);
      throw RandomError(error);
    }
    buffer += n;
    count -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

/// The first executable file `name` in the folders of PATH.
std::string FindOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string_view folders = path;
  while (!folders.empty()) {
    std::size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty()) continue;
    std::string candidate = std::string(folder) + "/" + std::string(name);
    struct stat info;
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

}  // namespace

void FillRandom(unsigned char* buffer, std::size_t count) {
  while (count > 0) {
    ssize_t n = ::getrandom(buffer, count, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ENOSYS) return FillFromDevice(buffer, count);
    if (n <= 0) throw RandomError(n < 0 ? errno : EIO);
    buffer += n;
    count -= static_cast<std::size_t>(n);
  }
}

bool OpenInBrowser(const std::string& url) {
  std::string opener = FindOnPath("xdg-open");
  if (opener.empty()) return false;
  // Started without a shell, so nothing in the address is ever read as a command; its
  // output would mix with the server's, so it goes nowhere.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string argument = url;
  char* argv[] = {opener.data(), argument.data(), nullptr};
  pid_t pid = 0;
  int error = ::posix_spawn(&pid, opener.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  // xdg-open hands the address to the browser and ends; waiting for it leaves no zombie.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
