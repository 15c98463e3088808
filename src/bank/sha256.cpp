/*
 * Computes SHA-256 digests of data that arrives in pieces of any length. Add completes the 64-byte
 * block left over from earlier calls, hands whole blocks to Blocks and keeps the remainder in
 * pending_. Blocks takes either the processor's SHA instructions or the portable Block; both
 * advance the same eight words of state_ in the same way. HexDigest sends the padding through Add
 * as well, so it has to be the last call on an object. Sha256Of runs the whole sequence over the
 * start of a stream.
 */
#include "bank/sha256.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define DREVMARK_SHA_NI 1
#endif

namespace bank {

namespace {

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Needs n from 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
constexpr std::uint32_t Rotate(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

#ifdef DREVMARK_SHA_NI
/// Whether the processor has the SHA extensions (and SSSE3 and SSE4.1, which they come with).
bool HasShaInstructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Leaf 1 reports SSSE3 and SSE4.1 in ecx; the byte shuffle, alignment and blend below need them
  // besides the SHA instructions.
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSSE3) || !(c & bit_SSE4_1)) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & (1u << 29)) != 0;
}

/// The blocks of `count` × 64 bytes at `data` with the SHA instructions: four rounds per
/// pair of `sha256rnds2`, the message schedule by `sha256msg1` and `sha256msg2`.
__attribute__((target("sha,sse4.1,ssse3"))) void BlocksWithShaInstructions(
    std::uint32_t* state, const unsigned char* data, std::size_t count) {
  // Reverses the bytes inside each 32-bit word, because the message is big-endian and the
  // processor little-endian: bytes 61 62 63 80 load as the word 0x61626380.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // The state as the instructions want it: A B E F and C D G H.
  __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  __m128i state1 =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);
  for (; count > 0; --count, data += 64) {
    // The state before the block is added back after its 64 rounds, so it must be kept here.
    const __m128i saved0 = state0, saved1 = state1;
    __m128i message[4];
    for (int group = 0; group < 16; ++group) {
      // The four vectors form a ring of the last 16 schedule words. From group 4 on, the slot
      // being overwritten still holds the words from 16 places back, which the recurrence needs.
      __m128i& words = message[group % 4];
      if (group < 4) {
        words = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byteSwap);
      } else {
        // Group 4, for example, makes w[16..19] from w[0..3], the s0 terms of w[1..4], then
        // w[9..12] cut out of two neighbouring vectors, then the s1 terms of w[14..17]. The last
        // instruction derives w[16] and w[17] itself before using them.
        const __m128i previous = message[(group + 3) % 4];
        words = _mm_sha256msg1_epu32(words, message[(group + 1) % 4]);
        words = _mm_add_epi32(words, _mm_alignr_epi8(previous, message[(group + 2) % 4], 4));
        words = _mm_sha256msg2_epu32(words, previous);
      }
      __m128i rounds = _mm_add_epi32(
          words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * group)));
      // Each instruction does two rounds with the low two words of rounds. After two rounds the
      // old A B E F are the new C D G H, so only one half is computed and the variables swap
      // roles; the second call swaps them back.
      state1 = _mm_sha256rnds2_epu32(state1, state0, rounds);
      // Brings the upper two words down for the second pair of rounds.
      rounds = _mm_shuffle_epi32(rounds, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, rounds);
    }
    state0 = _mm_add_epi32(state0, saved0);
    state1 = _mm_add_epi32(state1, saved1);
  }
  // Undoes the arrangement made at the start, so that state_ is again a to h in memory, as Block
  // and HexDigest read it.
  tmp = _mm_shuffle_epi32(state0, 0x1B);
  state1 = _mm_shuffle_epi32(state1, 0xB1);
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);
  state1 = _mm_alignr_epi8(state1, tmp, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}

// Asked once, at program start. Code that hashes before this is initialized sees false and takes
// the portable path, with the same digest.
const bool kShaInstructions = HasShaInstructions();
#endif

}  // namespace

bool Sha256::useInstructions = true;

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Portable form of one block; it must leave state_ exactly as the instruction path does.
void Sha256::Block(const unsigned char* block) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // The bytes are widened to unsigned 32 bits first: a byte of 0x80 or more shifted by 24 as an
    // int would reach the sign bit.
    w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
           std::uint32_t{block[4 * i + 2]} << 8 | block[4 * i + 3];
  }
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4],
                f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) +
                             ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const std::uint32_t t2 =
        (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The order matters: each variable takes its neighbour's value before that neighbour is
    // overwritten, and e takes d + t1 before d becomes c.
    h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
  }
  state_[0] += a, state_[1] += b, state_[2] += c, state_[3] += d;
  state_[4] += e, state_[5] += f, state_[6] += g, state_[7] += h;
}

void Sha256::Blocks(const unsigned char* blocks, std::size_t count) {
#ifdef DREVMARK_SHA_NI
  if (kShaInstructions && useInstructions)
    return BlocksWithShaInstructions(state_.data(), blocks, count);
#endif
  for (; count > 0; --count, blocks += 64) Block(blocks);
}

// Between calls pendingCount_ stays below 64. With 40 bytes pending, adding 100 takes 24 to
// complete a block, hashes one more block directly from the input and leaves 12 pending.
void Sha256::Add(const void* bytes, std::size_t count) {
  const auto* in = static_cast<const unsigned char*>(bytes);
  total_ += count;
  if (pendingCount_ > 0) {
    const std::size_t take = std::min(count, pending_.size() - pendingCount_);
    std::memcpy(pending_.data() + pendingCount_, in, take);
    pendingCount_ += take, in += take, count -= take;
    // Still short of a block: going on would copy to the front of pending_ and lose what it holds.
    if (pendingCount_ < pending_.size()) return;
    Blocks(pending_.data(), 1);
    pendingCount_ = 0;
  }
  Blocks(in, count / 64);
  in += count / 64 * 64;
  std::memcpy(pending_.data(), in, count % 64);
  pendingCount_ = count % 64;
}

std::string Sha256::HexDigest() {
  // Taken before the padding is added, since Add counts those bytes into total_ too.
  const std::uint64_t bits = total_ * 8;
  unsigned char tail[72] = {0x80};
  // The length must end a block. With 3 bytes pending, pad is 53 and 3 + 53 + 8 = 64; with 56
  // pending there is no room, so pad is 64 and the tail fills its 72 bytes, ending a second block.
  const std::size_t pad = (pendingCount_ < 56 ? 56 : 120) - pendingCount_;
  for (int i = 0; i < 8; ++i) tail[pad + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  Add(tail, pad + 8);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::uint32_t word : state_) {
    // Fixed shifts from the top digit down keep a word's leading zeros.
    for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(word >> shift) & 15];
  }
  return hex;
}

std::string Sha256Of(platform::FileStream& stream, std::uint64_t count) {
  Sha256 hash;
  std::vector<unsigned char> block(platform::kCopyBlockSize);
  stream.Seek(0, platform::SeekOrigin::Begin);
  for (std::uint64_t left = count; left > 0;) {
    // The minimum is taken in 64 bits before narrowing, so a large count is not cut where size_t
    // is smaller.
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    stream.ReadExact(block.data(), step);
    hash.Add(block.data(), step);
    left -= step;
  }
  return hash.HexDigest();
}

}  // namespace bank
