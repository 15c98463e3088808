/*
 * Encodes mono 16-bit samples into a whole stream in memory: a mono header, SCDl blocks of EA-XA
 * frames, then an SCEl block that is a bare head. One predictor history runs from the first frame
 * to the last, and each SCDl block stores the values it starts from. The StreamWriter subclass at
 * the end holds the rate and passes the samples to the encoder.
 */
#include <algorithm>

#include "platform/byte_order.h"
#include "sound/ea_xa.h"
#include "sound/stream_writer.h"

namespace sound {

std::vector<unsigned char> EncodeEaXaStream(const std::vector<std::int16_t>& samples,
                                            std::uint32_t rate, platform::Progress& progress) {
  // Whole frames in every block but the last, so a decoder that drops a partial frame at a
  // block's end loses nothing before the stream's end: 73 frames, 2,044 samples.
  constexpr std::size_t kBlockSamples = 2048 / kEaXaFrameSamples * kEaXaFrameSamples;
  std::vector<unsigned char> out;
  out.reserve(64 + samples.size() * kEaXaFrameBytes / kEaXaFrameSamples +
              (samples.size() / kBlockSamples + 1) * 24);

  PutMonoHeader(out, 0x0A, rate, samples.size());

  EaXaHistory history;
  platform::ProgressScope encoding(progress, "encoding blocks",
                                   (samples.size() + kBlockSamples - 1) / kBlockSamples);
  for (std::size_t first = 0; first < samples.size(); first += kBlockSamples) {
    encoding.Step(first / kBlockSamples);
    const std::size_t count = std::min(kBlockSamples, samples.size() - first);
    const std::size_t frames = (count + kEaXaFrameSamples - 1) / kEaXaFrameSamples;
    // Counts the 8-byte head, the sample count, a zero word, the two history values and the
    // frames: a full block is 20 + 73 × 15 = 1115 bytes.
    const std::size_t size = 8 + 4 + 4 + 4 + frames * kEaXaFrameBytes;
    PutBlockHead(out, "SCDl", static_cast<std::uint32_t>(size));
    const std::size_t at = out.size();
    out.resize(at + size - 8);
    // Taken after the resize, which may move the buffer.
    unsigned char* p = out.data() + at;
    platform::PutLE32(p, static_cast<std::uint32_t>(count));
    platform::PutLE32(p + 4, 0);
    // Stored before the loop below, because EncodeEaXaFrame advances the history.
    platform::PutLE16(p + 8, static_cast<std::uint16_t>(history.h1));
    platform::PutLE16(p + 10, static_cast<std::uint16_t>(history.h2));
    for (std::size_t k = 0; k < frames; ++k) {
      const std::size_t from = first + k * kEaXaFrameSamples;
      // Only the stream's last frame can be short: 100 samples make frames of 28, 28, 28 and 16.
      const std::size_t n = std::min<std::size_t>(kEaXaFrameSamples, first + count - from);
      EncodeEaXaFrame(std::span(samples.data() + from, n), history, p + 12 + k * kEaXaFrameBytes);
    }
  }
  PutBlockHead(out, "SCEl", 8);
  return out;
}

namespace {

class EaXaWriter : public StreamWriter {
 public:
  explicit EaXaWriter(std::uint32_t rate) : rate_(rate) {}
  WrittenStream Write(const std::vector<std::int16_t>& samples,
                      platform::Progress& progress) override {
    return {EncodeEaXaStream(samples, rate_, progress), 0};
  }

 private:
  std::uint32_t rate_;
};

}  // namespace

std::unique_ptr<StreamWriter> MakeEaXaWriter(const StreamEncoding&, std::uint32_t rate) {
  return std::make_unique<EaXaWriter>(rate);
}

}  // namespace sound
