// The registry on Windows: the key of NHL 2002 in the local-machine hive. The game is a
// 32-bit program, so its key lives in the 32-bit view, which a 64-bit tool must ask for.
#include <windows.h>

#include <vector>

#include "platform/failure.h"
#include "platform/platform.h"
#include "platform/win32_text.h"

namespace platform {

namespace {

// The object holds one key handle between calls: OpenKey fills it, Read and WriteText work on it,
// and CloseKey gives it back, so a successful OpenKey must come first.
class Win32Registry : public Registry {
 public:
  // False stands for every failure, a missing key and denied access alike. Full access is asked
  // for, so an account that may only read the key can get false too.
  bool OpenKey(std::string_view path) override {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, Widen(path).c_str(), 0,
                         KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key_) == ERROR_SUCCESS;
  }

  Value Read(std::string_view name) override {
    std::wstring wide = Widen(name);
    DWORD type = 0, size = 0;
    LONG status = RegQueryValueExW(key_, wide.c_str(), nullptr, &type, nullptr, &size);
    // A missing value is no error: the caller gets a default Value.
    if (status == ERROR_FILE_NOT_FOUND) return {};
    if (status != ERROR_SUCCESS) {
      throw Failure("RegistryError",
                    "Unable to read '" + std::string(name) + "': " + ErrorText(status));
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      throw Failure("RegistryError", "Invalid data type for '" + std::string(name) + "'");
    }
    // The size is in bytes, and the extra zeroed element ends text stored without a terminator:
    // "abc" stored as 6 bytes gives 6 / 2 + 1 = 4 elements.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    status = RegQueryValueExW(key_, wide.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (status != ERROR_SUCCESS) {
      throw Failure("RegistryError",
                    "Unable to read '" + std::string(name) + "': " + ErrorText(status));
    }
    std::wstring text(buffer.data());  // up to the first terminating zero
    return {ValueKind::Text, Narrow(text)};
  }

  void WriteText(std::string_view name, std::string_view text) override {
    std::wstring value = Widen(text);
    // The byte count includes the terminating zero: "abc" is written as (3 + 1) * 2 = 8 bytes.
    LONG status = RegSetValueExW(key_, Widen(name).c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) {
      throw Failure("RegistryError",
                    "Failed to set data for '" + std::string(name) + "': " + ErrorText(status));
    }
  }

  void CloseKey() override {
    if (key_) RegCloseKey(key_);
    // Cleared so that a second CloseKey does nothing.
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

Registry& SystemRegistry() {
  static Win32Registry registry;
  return registry;
}

}  // namespace platform
