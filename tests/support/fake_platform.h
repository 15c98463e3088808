/// A console that records what a run writes and answers the pause with the end of the
/// input, and a registry held in memory, for running the tool inside a test.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/registry.h"

namespace fixture {

class RecordingConsole : public platform::Console {
 public:
  void Write(std::string_view text) override { out += text; }
  void WriteError(std::string_view text) override { err += text; }
  void WaitForEnter() override { ++pauses; }
  std::string out;
  std::string err;
  int pauses = 0;
};

class MemoryRegistry : public platform::Registry {
 public:
  struct Key {
    std::map<std::string, Value, std::less<>> values;
    bool accessRefused = false;
    bool writeFails = false;
  };
  std::map<std::string, Key, std::less<>> keys;

  bool OpenKey(std::string_view path) override {
    auto it = keys.find(path);
    if (it == keys.end() || it->second.accessRefused) return false;
    open_ = &it->second;
    return true;
  }
  Value Read(std::string_view name) override {
    auto it = open_->values.find(name);
    return it == open_->values.end() ? Value{} : it->second;
  }
  void WriteText(std::string_view name, std::string_view text) override;
  void CloseKey() override {
    open_ = nullptr;
    ++closes;
  }
  int closes = 0;

 private:
  Key* open_ = nullptr;
};

}  // namespace fixture
