/// Reads the parts of a fuzz input in order: bytes, numbers, texts; zeros once it runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct FuzzInput {
  const std::uint8_t* data;
  std::size_t size;

  std::uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  std::vector<unsigned char> Bytes(std::size_t n) {
    n = n < size ? n : size;
    std::vector<unsigned char> out(data, data + n);
    data += n;
    size -= n;
    return out;
  }
  std::vector<unsigned char> Rest() { return Bytes(size); }
  /// A text of up to `max` characters, its length taken from the input.
  std::string Text(std::size_t max) {
    std::vector<unsigned char> b = Bytes(Byte() % (max + 1));
    return std::string(b.begin(), b.end());
  }
};

/// Stops the fuzzer on a broken property, with a note of which.
#define FUZZ_REQUIRE(condition)                              \
  do {                                                       \
    if (!(condition)) {                                      \
      __builtin_printf("property failed: %s\n", #condition); \
      std::abort();                                          \
    }                                                        \
  } while (0)
