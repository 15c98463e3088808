/*
 * Checks the EA-XA frame decoders and the encoder, using the fixture's own sample arithmetic as
 * the reference. The decoder tests feed both sides the same bytes from equal starting histories
 * and compare the samples they give. The encoder tests code a signal frame by frame and decode the
 * result, one measuring the signal-to-noise ratio and the other demanding exact samples. Histories
 * are carried from frame to frame, so frames must be decoded in the order they were made.
 */
#include "sound/ea_xa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "sound/sound_error.h"
#include "support/sound_bytes.h"

namespace sound {
namespace {

using fixture::Bytes;
using fixture::XaState;

TEST(EaXaFrame, DecodesEveryFilterAndShiftExactly) {
  // Heads cover each filter, small and large shifts (13–15 included) and, with a history
  // near full scale, clamping at both ends.
  const unsigned char heads[] = {0x00, 0x0C, 0x10, 0x14, 0x20, 0x2B, 0x30, 0x33, 0x3D, 0x0F, 0x2E};
  for (bool version2 : {false, true}) {
    // Both histories start equal and run on through all the heads without a reset, so an error
    // left in the history by one frame can also show in the next.
    XaState reference{30000, -29000};
    EaXaHistory history{30000, -29000};
    std::uint32_t seed = 1;
    for (unsigned char head : heads) {
      SCOPED_TRACE(testing::Message() << "head " << int(head) << " version2 " << version2);
      const Bytes frame = fixture::XaFrameBytes(head, seed++);
      std::vector<std::int16_t> expected;
      fixture::XaMonoFrame(frame, 0, reference, version2, expected);
      std::int16_t out[28];
      // The decoder's flag means rounding, the opposite of `version2`: the bias of 128 belongs to
      // versions 0 and 1.
      DecodeEaXaFrame(frame.data(), history, !version2, out);
      EXPECT_EQ(std::vector<std::int16_t>(out, out + 28), expected);
      EXPECT_EQ(history.h1, reference.h1);
      EXPECT_EQ(history.h2, reference.h2);
    }
  }
}

TEST(EaXaFrame, StereoFrameTakesHighNibblesLeftAndLowNibblesRight) {
  Bytes frame{0x13, 0x5A};  // filters 1 (left) and 3 (right); shifts 5 and 10
  fixture::Add(frame, fixture::Pattern(28, 7));
  XaState left{100, 50}, right{-200, -100};
  std::vector<std::int16_t> expected;
  for (int i = 0; i < 28; ++i) {
    expected.push_back(fixture::XaSample(frame[2 + i] >> 4, 1, 5, left, false));
    expected.push_back(fixture::XaSample(frame[2 + i] & 15, 3, 10, right, false));
  }
  EaXaHistory l{100, 50}, r{-200, -100};
  std::int16_t out[56];
  DecodeEaXaStereoFrame(frame.data(), l, r, true, out);
  EXPECT_EQ(std::vector<std::int16_t>(out, out + 56), expected);
}

TEST(EaXaFrame, FilterAboveThreeIsDamage) {
  const Bytes mono = fixture::XaFrameBytes(0x45, 1);
  EaXaHistory h;
  std::int16_t out[56];
  EXPECT_THROW(DecodeEaXaFrame(mono.data(), h, true, out), DamagedSound);
  // The left filter, 2, is valid and only the right one, 4, is not, so the low nibble has to be
  // checked as well.
  Bytes stereo{0x24, 0x11};
  fixture::Add(stereo, fixture::Pattern(28, 2));
  EaXaHistory l, r;
  EXPECT_THROW(DecodeEaXaStereoFrame(stereo.data(), l, r, true, out), DamagedSound);
}

// A test signal, `n` samples at 22050 Hz.
std::vector<std::int16_t> Signal(const std::string& kind, int n) {
  std::vector<std::int16_t> out(n);
  std::uint32_t noise = 12345;
  for (int i = 0; i < n; ++i) {
    const double t = i / 22050.0;
    double v = 0;
    if (kind == "sine") {
      v = 12000 * std::sin(2 * std::numbers::pi * 440 * t);
    } else if (kind == "chirp") {
      // The phase is 100t + 2500t² turns, so the momentary frequency is 100 + 5000t Hz: it climbs
      // from 100 to 5100 Hz over one second.
      v = 9000 * std::sin(2 * std::numbers::pi * (100 + 2500 * t) * t);
    } else if (kind == "voice") {
      // Harmonics of a gliding pitch under a syllable-like envelope.
      const double f0 = 120 + 30 * std::sin(2 * std::numbers::pi * 3 * t);
      const double envelope = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 4 * t);
      for (int k = 1; k <= 12; ++k) v += std::sin(2 * std::numbers::pi * f0 * k * t + k) / k;
      // The weights 1/k for k up to 12 add up to about 3.1, so the peak stays below 18700 and fits
      // 16 bits.
      v *= 6000 * envelope;
    } else {  // noise
      // The product wraps modulo 2^32, which is defined for unsigned values; the 15 bits taken
      // below give -16384 to 16383, the same on every run.
      noise = noise * 1103515245u + 12345;
      v = static_cast<int>((noise >> 16) & 0x7FFF) - 16384;
    }
    out[i] = static_cast<std::int16_t>(std::lround(v));
  }
  return out;
}

TEST(EaXaEncoder, RoundTripKeepsTheSignalAndMatchesTheDecoder) {
  struct Case {
    std::string kind;
    double minimumSnr;
  };
  const Case cases[] = {{"sine", 40}, {"chirp", 26}, {"voice", 30}, {"noise", 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::vector<std::int16_t> input = Signal(c.kind, 22050);
    EaXaHistory encoder;
    XaState reference;
    std::vector<std::int16_t> decoded;
    for (std::size_t at = 0; at < input.size(); at += 28) {
      // 22050 samples make 787 full frames and a last one of 14, so a short frame is covered too.
      const std::size_t n = std::min<std::size_t>(28, input.size() - at);
      unsigned char frame[15];
      EncodeEaXaFrame(std::span(input.data() + at, n), encoder, frame);
      ASSERT_LE(frame[0] >> 4, 3);
      // At shift 12 one nibble step is exactly one sample unit (1 << 28 >> 20 >> 8 = 1); larger
      // shifts would drop nibble bits.
      ASSERT_LE(frame[0] & 15, 12);
      fixture::XaMonoFrame(Bytes(frame, frame + 15), 0, reference, false, decoded,
                           static_cast<int>(n));
      // The encoder's history is the decoder's.
      ASSERT_EQ(encoder.h1, reference.h1);
      ASSERT_EQ(encoder.h2, reference.h2);
    }
    const double snr = fixture::SnrDb(input, decoded);
    RecordProperty(c.kind + "_snr_db", std::to_string(snr));
    std::printf("EA-XA round trip, %s: %.2f dB\n", c.kind.c_str(), snr);
    EXPECT_GE(snr, c.minimumSnr);
  }
}

TEST(EaXaEncoder, SilenceAndFullScaleStayExact) {
  EaXaHistory history;
  const std::vector<std::int16_t> silence(28, 0);
  unsigned char frame[15];
  EncodeEaXaFrame(silence, history, frame);
  std::int16_t out[28];
  EaXaHistory decoder;
  DecodeEaXaFrame(frame, decoder, true, out);
  EXPECT_EQ(std::vector<std::int16_t>(out, out + 28), silence);

  // Held at full scale, the decoder clamps onto the exact values.
  const std::vector<std::int16_t> high(28, 32767);
  // Without prediction the largest nibble, 7, reaches only 7 × 4096 = 28672, so full scale needs
  // the history to build up. Only the last of the four frames is compared.
  for (int k = 0; k < 4; ++k) {
    EncodeEaXaFrame(high, history, frame);
    DecodeEaXaFrame(frame, decoder, true, out);
  }
  EXPECT_EQ(std::vector<std::int16_t>(out, out + 28), high);
}

}  // namespace
}  // namespace sound
