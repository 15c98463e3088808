/*
 * Checks the hash against known digests and checks the instruction path against the portable one.
 * Both tests also split the messages unevenly, so that the carrying of partial blocks between
 * calls is exercised.
 */
#include "bank/sha256.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace bank {
namespace {

TEST(Sha256, PublishedDigests) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block's padding.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 20));
    Sha256 whole;
    whole.Add(c.message.data(), c.message.size());
    EXPECT_EQ(whole.HexDigest(), c.digest);
    // The same bytes in uneven pieces.
    Sha256 pieces;
    // The steps run 1, 4, 13, 40, 24, 73 and so on, from 1 to 97, so pieces both stay inside a
    // block and cross its end. The empty message gets no Add at all.
    for (std::size_t at = 0, step = 1; at < c.message.size();
         at += step, step = step * 3 % 97 + 1) {
      pieces.Add(c.message.data() + at, std::min(step, c.message.size() - at));
    }
    EXPECT_EQ(pieces.HexDigest(), c.digest);
  }
}

TEST(Sha256, TheProcessorsInstructionsAgreeWithThePortableRounds) {
  // A fixed seed makes a failure repeatable.
  std::mt19937 random(256);
  for (int round = 0; round < 200; ++round) {
    std::string message(random() % 5000, '\0');
    for (char& c : message) c = static_cast<char>(random());
    std::string digests[2];
    for (bool instructions : {false, true}) {
      Sha256::useInstructions = instructions;
      Sha256 hash;
      for (std::size_t at = 0, step; at < message.size(); at += step) {
        // The generator runs on between the two passes, so the same message is generally split
        // differently in each.
        step = std::min<std::size_t>(1 + random() % 300, message.size() - at);
        hash.Add(message.data() + at, step);
      }
      digests[instructions] = hash.HexDigest();
    }
    // The switch is shared by the whole program and a failed ASSERT leaves the test, so it is
    // restored first.
    Sha256::useInstructions = true;
    ASSERT_EQ(digests[0], digests[1]) << message.size() << " bytes";
  }
}

}  // namespace
}  // namespace bank
