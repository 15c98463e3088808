#include <windows.h>
// The waveform audio API needs windows.h's types first.
#include <mmsystem.h>

#include <cstdlib>
#include <string>

#include "platform/player.h"
#include "platform/win32_text.h"

namespace platform {

namespace {

/// A temporary WAV holding `wav`, deleted when this goes.
class TemporaryWav {
 public:
  explicit TemporaryWav(std::span<const unsigned char> wav) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"dvb", 0, name) == 0) {
      return;
    }
    path_ = name;
    HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    std::size_t done = 0;
    while (ok && done < wav.size()) {
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wav.size() - done, 1 << 20));
      DWORD written = 0;
      ok = WriteFile(file, wav.data() + done, chunk, &written, nullptr) && written == chunk;
      done += written;
    }
    if (file != INVALID_HANDLE_VALUE) ok = CloseHandle(file) && ok;
    if (!ok) {
      DeleteFileW(path_.c_str());
      path_.clear();
    }
  }
  ~TemporaryWav() {
    if (!path_.empty()) DeleteFileW(path_.c_str());
  }
  TemporaryWav(const TemporaryWav&) = delete;
  TemporaryWav& operator=(const TemporaryWav&) = delete;
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

/// Runs `player` with the one argument `path` (quoted) and waits; its exit code, or -1.
/// `player` is a program's path, quoted here when it is a file as it stands, or else a
/// command line (a program and its arguments, as Windows splits them).
long RunAndWait(const std::wstring& player, const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(player.c_str());
  const bool file =
      attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  std::wstring line = (file ? L"\"" + player + L"\"" : player) + L" \"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<long>(code);
}

}  // namespace

PlayOutcome PlayWav(std::span<const unsigned char> wav, const std::string& chosen) {
  if (!chosen.empty()) {
    TemporaryWav file(wav);
    if (file.Path().empty()) return {false, "no temporary file could be written"};
    const long code = RunAndWait(Widen(chosen), file.Path());
    if (code != 0) {
      return {false, chosen + (code < 0 ? std::string(" could not run")
                                        : " ended with exit code " + std::to_string(code))};
    }
    return {true, chosen};
  }
  if (waveOutGetNumDevs() == 0) return {false, "the system has no waveform audio device"};
  // The WAV plays from memory: no file is needed.
  if (!PlaySoundW(reinterpret_cast<LPCWSTR>(wav.data()), nullptr,
                  SND_MEMORY | SND_SYNC | SND_NODEFAULT)) {
    return {false, "the system's waveform audio could not play it"};
  }
  return {true, "the system's waveform audio"};
}

}  // namespace platform
