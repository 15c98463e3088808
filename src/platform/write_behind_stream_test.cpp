// The write-behind view leaves exactly the bytes that writing directly leaves, wherever the
// writes land (pieces that join, overlap, lie apart or pass the capacity, reads between),
// and writes a file that fits its piece in one call.
#include "platform/write_behind_stream.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/memory_stream.h"

namespace {

using namespace platform;

TEST(WriteBehindStream, LeavesWhatWritingDirectlyLeaves) {
  std::mt19937 random(11);
  for (std::size_t capacity : {1u, 16u, 700u, 100000u}) {
    SCOPED_TRACE(capacity);
    MemoryStream direct, inner;
    WriteBehindStream view(inner, capacity);
    for (int i = 0; i < 400; ++i) {
      const std::uint64_t at = random() % 3000;
      std::vector<unsigned char> piece(random() % (i % 7 == 0 ? 1500 : 60));
      for (auto& b : piece) b = static_cast<unsigned char>(random());
      for (FileStream* stream :
           {static_cast<FileStream*>(&direct), static_cast<FileStream*>(&view)}) {
        stream->Seek(static_cast<std::int64_t>(std::min<std::uint64_t>(at, stream->Size())),
                     SeekOrigin::Begin);
        stream->Write(piece.data(), piece.size());
      }
      ASSERT_EQ(view.Size(), direct.Size());
      ASSERT_EQ(view.Position(), direct.Position());
      if (i % 50 == 0) {
        // A read sees what was written before it.
        std::vector<unsigned char> got(direct.Size()), expected(direct.Size());
        view.Seek(0, SeekOrigin::Begin);
        view.ReadExact(got.data(), got.size());
        direct.Seek(0, SeekOrigin::Begin);
        direct.ReadExact(expected.data(), expected.size());
        ASSERT_EQ(got, expected);
      }
    }
    view.Drain();
    EXPECT_EQ(inner.Bytes(), direct.Bytes());
  }
}

TEST(WriteBehindStream, AFileThatFitsIsWrittenInOneCall) {
  MemoryStream inner;
  WriteBehindStream view(inner, 4096);
  const std::vector<unsigned char> head(44, 1), block(500, 2), length(4, 3);
  view.Write(head.data(), head.size());
  for (int i = 0; i < 6; ++i) view.Write(block.data(), block.size());
  view.Seek(4, SeekOrigin::Begin);  // a length filled in at the end
  view.Write(length.data(), length.size());
  EXPECT_EQ(inner.writes, 0);
  view.Drain();
  EXPECT_EQ(inner.writes, 1);
  EXPECT_EQ(inner.Size(), 44u + 3000u);
  EXPECT_EQ(inner.Bytes()[4], 3);
  EXPECT_EQ(inner.Bytes()[44], 2);
}

}  // namespace
