/// The part of the system registry the tool uses: one key of the local-machine hive,
/// opened without creating it, one text value read and one written.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class Registry {
 public:
  enum class ValueKind { Missing, Text, Other };
  struct Value {
    ValueKind kind = ValueKind::Missing;
    std::string text;
  };

  virtual ~Registry() = default;
  /// Opens the key for reading and writing; false when it is missing or access is refused.
  virtual bool OpenKey(std::string_view path) = 0;
  virtual Value Read(std::string_view name) = 0;
  /// Writes a text value, creating or replacing it; raises a failure when it cannot.
  virtual void WriteText(std::string_view name, std::string_view text) = 0;
  virtual void CloseKey() = 0;
};

/// The registry of a system that has none: every key is missing.
Registry& EmptyRegistry();

}  // namespace platform
