/*
 * Runs UpdateInstalledFrom against a registry held in memory, so no real key is touched. The table
 * covers the copy and the cases that write nothing, and a separate test makes the write itself
 * fail. Both also count the closes, to show that an opened key is not left open.
 */
#include "drevmark/installed_from.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "support/fake_platform.h"

namespace drevmark {

using namespace bank;
using namespace platform;
namespace {

using Kind = Registry::ValueKind;
const std::string kKey(kNhl2002Key);

// One registry before the call and what is expected after it. An empty gameDirectory leaves the
// value out altogether, and an empty installedFrom means that nothing may be written.
struct Case {
  const char* what;
  bool keyExists;
  bool accessRefused;
  std::optional<Registry::Value> gameDirectory;
  std::optional<std::string> installedFrom;  // afterwards
  bool fails = false;
};

TEST(UpdateInstalledFrom, CopiesTheGameDirectoryWithAFinalBackslash) {
  const Case cases[] = {
      {"no final backslash", true, false, Registry::Value{Kind::Text, "C:\\Games\\NHL2002"},
       "C:\\Games\\NHL2002\\"},
      {"final backslash kept", true, false, Registry::Value{Kind::Text, "C:\\NHL\\"}, "C:\\NHL\\"},
      {"missing key", false, false, std::nullopt, std::nullopt},
      {"access refused", true, true, Registry::Value{Kind::Text, "C:\\G"}, std::nullopt},
      {"missing value", true, false, std::nullopt, std::nullopt},
      {"empty value", true, false, Registry::Value{Kind::Text, ""}, std::nullopt},
      {"not a text", true, false, Registry::Value{Kind::Other, ""}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New for each row, so values and close counts do not carry over.
    fixture::MemoryRegistry registry;
    if (c.keyExists) {
      auto& key = registry.keys[kKey];
      key.accessRefused = c.accessRefused;
      if (c.gameDirectory) key.values["Game Directory"] = *c.gameDirectory;
    }
    if (c.fails) {
      EXPECT_THROW(UpdateInstalledFrom(registry), Failure);
    } else {
      UpdateInstalledFrom(registry);
    }
    // Stays empty unless the value is found, which tells "not written" from "written as an empty
    // text".
    std::optional<std::string> written;
    if (c.keyExists) {
      auto& values = registry.keys[kKey].values;
      if (auto it = values.find("Installed From"); it != values.end()) written = it->second.text;
    }
    EXPECT_EQ(written, c.installedFrom);
    // The key is closed on every way out once it was opened, a failure included.
    EXPECT_EQ(registry.closes, c.keyExists && !c.accessRefused ? 1 : 0);
  }
}

TEST(UpdateInstalledFrom, AFailedWriteIsAFailure) {
  fixture::MemoryRegistry registry;
  auto& key = registry.keys[kKey];
  key.values["Game Directory"] = {Kind::Text, "C:\\G"};
  // The key opens and the value reads normally, so the failure can only come from the write.
  key.writeFails = true;
  EXPECT_THROW(UpdateInstalledFrom(registry), Failure);
  EXPECT_EQ(registry.closes, 1);
}

}  // namespace
}  // namespace drevmark
