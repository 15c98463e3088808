/*
 * Finds a codec's writer, or a codec by its name, in one constant table, and builds the opening
 * header block of a mono stream from tagged values. The header is put together in a buffer of its
 * own, since the block head before it states a size known only once values and padding are in
 * place.
 */
#include "sound/stream_writer.h"

#include "platform/byte_order.h"

namespace sound {

namespace {

// The writers by codec, with the name each codec goes by.
struct CodecWriter {
  NewCodec codec;
  const char* name;
  std::unique_ptr<StreamWriter> (*make)(const StreamEncoding& encoding, std::uint32_t rate);
};

constexpr CodecWriter kWriters[] = {
    {NewCodec::EaXa, "ea-xa", MakeEaXaWriter},
    {NewCodec::MicroTalk, "microtalk", MakeMicroTalkWriter},
    {NewCodec::MicroTalk5, "microtalk-5", MakeMicroTalkWriter},
};

const CodecWriter& WriterOf(NewCodec codec) {
  for (const CodecWriter& writer : kWriters) {
    if (writer.codec == codec) return writer;
  }
  // A codec with no row in the table gets the first row's writer.
  return kWriters[0];
}

}  // namespace

std::string NewCodecName(NewCodec codec) { return WriterOf(codec).name; }

std::optional<NewCodec> NewCodecNamed(std::string_view name) {
  for (const CodecWriter& writer : kWriters) {
    if (name == writer.name) return writer.codec;
  }
  return std::nullopt;
}

std::unique_ptr<StreamWriter> MakeStreamWriter(const StreamEncoding& encoding, std::uint32_t rate) {
  return WriterOf(encoding.codec).make(encoding, rate);
}

// 22050 is 00 00 56 22 in hex, so it goes out as the tag, the length 2, then 56 22. Skipping stops
// at the last byte, so 0 still takes one byte.
void PutPatch(std::vector<unsigned char>& out, unsigned char tag, std::uint32_t value) {
  unsigned char bytes[4];
  platform::PutBE32(bytes, value);
  int skip = 0;
  while (skip < 3 && bytes[skip] == 0) ++skip;
  out.push_back(tag);
  out.push_back(static_cast<unsigned char>(4 - skip));
  out.insert(out.end(), bytes + skip, bytes + 4);
}

void PutBlockHead(std::vector<unsigned char>& out, const char (&tag)[5], std::uint32_t size) {
  out.insert(out.end(), tag, tag + 4);
  unsigned char bytes[4];
  platform::PutLE32(bytes, size);
  out.insert(out.end(), bytes, bytes + 4);
}

void PutMonoHeader(std::vector<unsigned char>& out, std::uint32_t codec, std::uint32_t rate,
                   std::size_t samples) {
  std::vector<unsigned char> header = {'P', 'T', 0, 0, 0xFD};
  PutPatch(header, 0x80, 1);
  PutPatch(header, 0x82, 1);
  PutPatch(header, 0xA0, codec);
  PutPatch(header, 0x84, rate);
  PutPatch(header, 0x85, static_cast<std::uint32_t>(samples));
  header.push_back(0xFF);
  // Zeros fill the header to a multiple of 4: 23 bytes become 24, and the block size then says 32,
  // as it counts its own 8-byte head.
  header.resize((header.size() + 3) / 4 * 4, 0);
  PutBlockHead(out, "SCHl", static_cast<std::uint32_t>(8 + header.size()));
  out.insert(out.end(), header.begin(), header.end());
}

}  // namespace sound
