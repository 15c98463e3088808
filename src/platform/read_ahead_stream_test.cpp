// The read-ahead view reads exactly what the stream under it holds, wherever reads land:
// random seeks and reads of every size through it and directly must agree byte for byte.
#include "platform/read_ahead_stream.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/failure.h"
#include "platform/memory_stream.h"

namespace {

using namespace platform;

TEST(ReadAheadStream, AgreesWithTheStreamUnderItOnRandomReads) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937 random(7);
  std::vector<unsigned char> bytes(10000);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  MemoryStream inner(bytes);
  // A window of 1 sends each non-empty read straight to the inner stream; one of 20000 holds the
  // whole file and is never passed by.
  for (std::size_t window : {1u, 7u, 64u, 4096u, 20000u}) {
    SCOPED_TRACE(window);
    ReadAheadStream view(inner, window);
    EXPECT_EQ(view.Size(), bytes.size());
    for (int i = 0; i < 500; ++i) {
      // Positions reach up to 49 bytes past the end, where a read must give nothing.
      const std::uint64_t at = random() % (bytes.size() + 50);
      // Each fifth read may ask for up to 8999 bytes, more than the 4096 window; the others stay
      // below 100.
      const std::size_t count = random() % (i % 5 == 0 ? 9000 : 100);
      view.Seek(static_cast<std::int64_t>(at), SeekOrigin::Begin);
      std::vector<unsigned char> got(count);
      std::size_t done = 0;
      // One call may stop at the window's edge, so only the sum of the calls is compared.
      while (done < count) {
        const std::size_t n = view.ReadSome(got.data() + done, count - done);
        if (n == 0) break;
        done += n;
      }
      const std::size_t expected =
          at >= bytes.size() ? 0 : std::min<std::size_t>(count, bytes.size() - at);
      ASSERT_EQ(done, expected) << at << " " << count;
      // The `min` keeps the iterator within `bytes` when `at` lies past the end.
      EXPECT_TRUE(std::equal(
          got.begin(), got.begin() + static_cast<std::ptrdiff_t>(done),
          bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(at, bytes.size()))));
      EXPECT_EQ(view.Position(), at + done);
    }
  }
  ReadAheadStream view(inner);
  EXPECT_THROW(view.Write("x", 1), Failure);
}

}  // namespace
