/*
 * Turns a mono clip into a finished MicroTalk stream: a header, data blocks of coded frames and an
 * end block. One encoder, steered by a rate control that has seen the whole clip's needs, codes
 * the frames in order into a shared bit buffer, which is emptied into the output whenever a block
 * closes. The writer class wraps this behind the general stream interface and turns the counted
 * frame bits into a rate.
 */
#include <algorithm>

#include "platform/byte_order.h"
#include "sound/microtalk_rate_control.h"
#include "sound/stream_writer.h"

namespace sound {

std::vector<unsigned char> EncodeMicroTalkStream(const std::vector<std::int16_t>& samples,
                                                 std::uint32_t rate, MicroTalkVariant variant,
                                                 int frameBits, platform::Progress& progress,
                                                 MicroTalkTrack* track) {
  // A block is closed after the frame that brings its bits to this many bytes: about 3.4
  // frames at 10:1's rate, as in real banks.
  constexpr std::size_t kBlockBytes = 288;
  constexpr int kFrame = kMicroTalkFrameSamples;
  std::vector<unsigned char> out;
  // The total sample count goes out before any frame is coded; the counts of the blocks below add
  // up to it.
  PutMonoHeader(out, variant == MicroTalkVariant::TenToOne ? 0x04 : 0x16, rate, samples.size());
  if (track) {
    // Sized once here so that the frames can be copied into place; it stays empty when the caller
    // wants the bit count alone.
    track->decoded.assign(track->keepDecoded ? samples.size() : 0, 0);
    track->frameBits = 0;
  }

  MicroTalkEncoder encoder(variant, MicroTalkRateControl(frameBits, MicroTalkFrameNeeds(samples),
                                                         MicroTalkFrameBitRange(variant),
                                                         MicroTalkSilentFrameBits(variant)));
  MicroTalkBitWriter bits;
  // Rounded up, so a partial last frame is still coded: 500 samples give 931 / 432 = 2 frames. An
  // empty clip gives 0, and the stream is then a header and an end block.
  const std::size_t frames = (samples.size() + kFrame - 1) / kFrame;
  constexpr int kBefore = MicroTalkEncoder::kBefore;
  std::vector<float> window(kBefore + kFrame + MicroTalkEncoder::kAfter);
  std::int16_t frameOut[kFrame];
  bool first = true;
  std::size_t blockFirst = 0;  // the block's first frame
  platform::ProgressScope encoding(progress, "encoding frames", frames);
  for (std::size_t f = 0; f < frames; ++f) {
    encoding.Step(f);
    // The header bits are written before the frame's count starts, so they are in the first block
    // but not in `frameBits`.
    if (f == 0) encoder.WriteHeader(bits);
    // The frame and the analysis window around it, 0 past the recording's ends.
    const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(f * kFrame) - kBefore;
    // `start` is signed because the first frame's window begins kBefore samples ahead of the clip.
    for (std::size_t i = 0; i < window.size(); ++i) {
      const std::ptrdiff_t at = start + static_cast<std::ptrdiff_t>(i);
      window[i] = at >= 0 && static_cast<std::size_t>(at) < samples.size()
                      ? static_cast<float>(samples[static_cast<std::size_t>(at)])
                      : 0.0f;
    }
    // Read anew for each frame, since the buffer is cleared between blocks.
    const std::uint64_t before = bits.Bits();
    encoder.EncodeFrame(window.data() + kBefore, bits, frameOut);
    if (track) track->frameBits += bits.Bits() - before;
    if (track && track->keepDecoded) {
      // The last frame may reach past the clip: of 500 samples, the second frame keeps 500 - 432 =
      // 68.
      const std::size_t n = std::min<std::size_t>(kFrame, samples.size() - f * kFrame);
      std::copy(frameOut, frameOut + n,
                track->decoded.begin() + static_cast<std::ptrdiff_t>(f * kFrame));
    }
    // The clip's last frame closes its block however few bytes it has, so no bits are left over.
    if (bits.Bytes().size() < kBlockBytes && f + 1 < frames) continue;
    // The block: sample count, the channel's offset, the start byte, the bits, 1-4 unused
    // bytes up to a multiple of 4.
    const std::size_t count = std::min(samples.size(), (f + 1) * kFrame) - blockFirst * kFrame;
    const std::size_t used = 8 + 4 + 4 + 1 + bits.Bytes().size();
    // The size counts the 8 bytes of the block head. With 288 bytes of bits, `used` is 305 and the
    // size 308; a `used` of 308 would become 312, as a full 4 bytes are added when it is already a
    // multiple.
    const std::size_t size = used + 4 - used % 4;
    PutBlockHead(out, "SCDl", static_cast<std::uint32_t>(size));
    const std::size_t at = out.size();
    out.resize(at + size - 8, 0);
    // Taken after the resize, which may move the buffer.
    unsigned char* p = out.data() + at;
    platform::PutLE32(p, static_cast<std::uint32_t>(count));
    platform::PutLE32(p + 4, 0);
    p[8] = first ? 1 : 0;
    std::copy(bits.Bytes().begin(), bits.Bytes().end(), p + 9);
    bits.Clear();
    // The start byte is 1 in the first block alone; the later ones carry on with the same
    // encoder's state.
    first = false;
    blockFirst = f + 1;
  }
  PutBlockHead(out, "SCEl", 8);
  return out;
}

namespace {

class MicroTalkWriter : public StreamWriter {
 public:
  MicroTalkWriter(MicroTalkVariant variant, int frameBits, std::uint32_t rate)
      : variant_(variant), frameBits_(frameBits), rate_(rate) {}
  WrittenStream Write(const std::vector<std::int16_t>& samples,
                      platform::Progress& progress) override {
    MicroTalkTrack track;
    // Nothing here needs the decoded samples, so just the bits are counted.
    track.keepDecoded = false;
    WrittenStream written;
    written.bytes = EncodeMicroTalkStream(samples, rate_, variant_, frameBits_, progress, &track);
    // The rate obtained: the frame bits over the sound's duration.
    if (!samples.empty())
      written.kbits = static_cast<double>(track.frameBits) * rate_ /
                      static_cast<double>(samples.size()) / 1000.0;
    // For example, frames averaging 674 bits at 22050 Hz give 674 * 22050 / 432 / 1000, about 34.4
    // kbit/s. An empty clip skips the division and leaves `kbits` as constructed.
    return written;
  }

 private:
  MicroTalkVariant variant_;
  int frameBits_;
  std::uint32_t rate_;
};

}  // namespace

std::unique_ptr<StreamWriter> MakeMicroTalkWriter(const StreamEncoding& encoding,
                                                  std::uint32_t rate) {
  // Any codec other than MicroTalk5 is taken as 10:1 here, so the caller must have sorted out
  // EA-XA before.
  const MicroTalkVariant variant = encoding.codec == NewCodec::MicroTalk5
                                       ? MicroTalkVariant::FiveToOne
                                       : MicroTalkVariant::TenToOne;
  const int frameBits = encoding.kbitsAsked
                            ? MicroTalkFrameBits(variant, encoding.kbits, rate)
                            : MicroTalkFrameBitsWithin(variant, encoding.kbits, rate);
  return std::make_unique<MicroTalkWriter>(variant, frameBits, rate);
}

}  // namespace sound
