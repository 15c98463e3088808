/*
 * Makes up a game folder for tests: sound indexes, their audio banks and a few loose sounds to
 * import. `WriteSampleFolder` chooses the codes by version and builds each bank, either with
 * encoded audio through `RealSampleBank` or with patterned bytes, then writes the indexes into one
 * archive or into separate files. Seeds and positions decide the content. An index must be
 * serialised only after its bank is finished, because building real audio rewrites the headers and
 * offsets in it.
 */
#include "support/sample_folder.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "support/sample_sounds.h"

namespace fixture {

namespace {

Bytes PatternBankFor(const IndexModel& index, std::uint32_t seed) {
  // The bank ends 2000 bytes after the highest offset, wherever that sound stands in the list:
  // offsets 0, 5000 and 3000 give 7000 bytes. An empty index gives an empty bank.
  std::uint32_t end = index.sounds.empty() ? 0 : index.sounds.back().dataOffset + 2000;
  for (const Sound& s : index.sounds) end = std::max(end, s.dataOffset + 2000);
  return Pattern(end, seed);
}

}  // namespace

std::vector<std::vector<std::int16_t>> SampleSignals(std::size_t i, std::uint32_t seed) {
  // Sound 2 has one fixed tone whatever the seed; `RealSampleBank` stores this one as PCM.
  if (i == 2) return {Tone(440.0, 0.1, kSampleRate)};
  // The test for three comes first: 31 fits both rules and gets three variations, 6 gets two, 4
  // gets one.
  const int variations = i % 7 == 3 ? 3 : i % 5 == 1 ? 2 : 1;
  std::vector<std::vector<std::int16_t>> signals;
  for (int v = 0; v < variations; ++v) {
    // Neighbouring variations differ in kind: sound 3 with seed 1 gets a chirp, then noise, then a
    // tone.
    const std::size_t kind = (i + v + seed) % 3;
    // Lengths run from 0.12 to 0.30 seconds and differ within a sound: the variations of sound 3
    // last 0.14, 0.20 and 0.26.
    const double seconds = 0.12 + 0.02 * static_cast<double>((i * 7 + v * 3) % 10);
    std::vector<std::int16_t> samples;
    if (kind == 0) {
      samples = Tone(220.0 + 40.0 * static_cast<double>(i % 20), seconds, kSampleRate);
    } else if (kind == 1) {
      samples = Chirp(300.0, 2500.0 + 100.0 * static_cast<double>(i % 10), seconds, kSampleRate);
    } else {
      // With at most three variations, steps of 31 give each noise burst of a bank its own seed.
      samples = NoiseBurst(seconds, kSampleRate, static_cast<std::uint32_t>(i * 31 + v));
    }
    signals.push_back(std::move(samples));
  }
  return signals;
}

namespace {

/// A recognised sound's header and data: the data's streams padded to 256-byte units.
void RealSound(std::uint16_t tag, std::uint16_t number, const std::vector<Bytes>& streams,
               Bytes& header, Bytes& data) {
  GroupFields fields;
  fields.tag = tag;
  fields.number = number;
  // Fills `fields.offsets` as well, so it must run before the pick count and the header are made.
  data = SoundData(streams, 256, fields.offsets);
  fields.pickCount = fields.offsets.size() > 1 ? 1 : 0;
  // The division is exact because of the padding: 5120 bytes are 20 units. The field has 16 bits,
  // so data may not exceed 65535 units.
  fields.dataUnits = static_cast<std::uint16_t>(data.size() / 256);
  header = GroupHeaderBytes(fields);
}

}  // namespace

// The last code of each list matters: `RealSampleBank` gives the MicroTalk streams to the sounds
// of that code. Any version but 2000 and 2001 gets the third list.
std::vector<std::uint16_t> SampleCodes(int version) {
  if (version == 2000) return {0x0100, 0x0300, 0x0700, 0x0A00};
  if (version == 2001) return {0x0100, 0x0300, 0x0700, 0x0A00, 0x0B00};
  return {0x0100, 0x0300, 0x0B00};
}

RealBank RealSampleBank(const std::vector<std::uint16_t>& codes, std::size_t count,
                        std::uint16_t tag, std::uint32_t seed,
                        const std::vector<std::vector<Bytes>>& microTalk) {
  RealBank bank;
  // The numbers and categories of the made-up sample, each given real content.
  bank.index = SampleIndex(codes, count, tag, seed);
  std::size_t microTalkUsed = 0;
  for (std::size_t i = 0; i < bank.index.sounds.size(); ++i) {
    Sound& s = bank.index.sounds[i];
    std::vector<Bytes> streams;
    // `codes` must not be empty when MicroTalk sounds are given. They are dealt out in turn: with
    // three of them, the fourth matching sound takes the first again.
    if (!microTalk.empty() && s.code == codes.back()) {
      streams = microTalk[microTalkUsed++ % microTalk.size()];
    } else {
      for (const std::vector<std::int16_t>& signal : SampleSignals(i, seed)) {
        // One sound of plain 16-bit PCM, the others EA-XA.
        streams.push_back(i == 2 ? PcmV0Stream(signal, kSampleRate)
                                 : XaV1Stream(signal, kSampleRate));
      }
    }
    Bytes data;
    RealSound(tag, s.id, streams, s.header, data);
    // Taken before the data is added, so it is where this sound starts: 0 for the first, 5120 for
    // the second if the first has 5120 bytes.
    s.dataOffset = static_cast<std::uint32_t>(bank.audio.size());
    Add(bank.audio, data);
  }
  return bank;
}

SampleCounts WriteSampleFolder(const std::filesystem::path& folder, int version, bool realContent,
                               SampleCounts counts, const std::filesystem::path& microTalkVectors) {
  return WriteSampleFolder(folder, version, realContent, counts,
                           microTalkVectors.empty() ? std::vector<std::vector<Bytes>>()
                                                    : MicroTalkSounds(microTalkVectors));
}

SampleCounts WriteSampleFolder(const std::filesystem::path& folder, int version, bool realContent,
                               SampleCounts counts,
                               const std::vector<std::vector<Bytes>>& microTalk) {
  // Checked before the first write, so a refused request leaves the folder as it was.
  if (counts.german > 0 && version != 2002)
    throw std::runtime_error("NHL " + std::to_string(version) +
                             " has no German play-by-play bank; only NHL 2002 has one");
  const std::vector<std::uint16_t> pbpCodes = SampleCodes(version);
  // `seed` shapes the index and any real audio, `patternSeed` only the patterned bytes. `mt` has
  // no effect without real content.
  auto bank = [&](const std::vector<std::uint16_t>& codes, std::size_t count, std::uint16_t tag,
                  std::uint32_t seed, std::uint32_t patternSeed,
                  const std::vector<std::vector<Bytes>>& mt) {
    if (realContent) return RealSampleBank(codes, count, tag, seed, mt);
    RealBank made{SampleIndex(codes, count, tag, seed), {}};
    made.audio = PatternBankFor(made.index, patternSeed);
    return made;
  };
  const RealBank pbpBank = bank(pbpCodes, counts.pbp, kSamplePbpTag, 1, 5, microTalk);
  const RealBank rinkBank = bank({0x0500}, counts.rink, kSampleRinkTag, 2, 6, {});
  // Shares tag and codes with the other play-by-play bank but not the seeds. With none asked for,
  // the empty bank yields the count 0 returned at the end.
  const RealBank germanBank =
      counts.german > 0 ? bank(pbpCodes, counts.german, kSamplePbpTag, 3, 7, {}) : RealBank{};
  const IndexModel& pbp = pbpBank.index;
  const IndexModel& rink = rinkBank.index;
  const Bytes& pbpAudio = pbpBank.audio;
  const Bytes& rinkAudio = rinkBank.audio;

  // Only the two letters a Windows executable begins with; the file cannot run.
  WriteFile(folder / ExecutableOf(version), Bytes{'M', 'Z'});
  // For 2002 the indexes are members of one archive, while the banks stay files of their own. The
  // other versions keep each index in a separate file.
  if (version == 2002) {
    VivModel archive;
    archive.members = {{"audcrowd.idx", Pattern(3000, 3)},
                       {"audpbpe.idx", pbp.Build()},
                       {"audrinke.idx", rink.Build()},
                       {"audmusic.dat", Pattern(5000, 4)}};
    if (counts.german > 0) {
      // Position 2 puts it directly after "audpbpe.idx".
      archive.members.insert(archive.members.begin() + 2,
                             {"audpbpg.idx", germanBank.index.Build()});
      WriteFile(folder / kGermanPbpBank, germanBank.audio);
    }
    WriteFile(folder / PbpContainerOf(version), archive.Build());
  } else {
    WriteFile(folder / PbpContainerOf(version), pbp.Build());
    WriteFile(folder / RinkContainerOf(version), rink.Build());
  }
  WriteFile(folder / kPbpBank, pbpAudio);
  WriteFile(folder / kRinkBank, rinkAudio);
  if (realContent) {
    Bytes header, data;
    // The loose sounds carry the tags of the banks: play-by-play for the goal, rink for the crowd.
    RealSound(kSamplePbpTag, 0, {XaV1Stream(Chirp(400, 1800, 0.6, kSampleRate), kSampleRate)},
              header, data);
    WriteFile(folder / "sounds/goal.hdr", header);
    WriteFile(folder / "sounds/goal.dat", data);
    RealSound(kSampleRinkTag, 0, {XaV1Stream(NoiseBurst(0.4, kSampleRate, 9), kSampleRate)}, header,
              data);
    WriteFile(folder / "sounds/crowd.hdr", header);
    WriteFile(folder / "sounds/crowd.dat", data);
    // A referee's whistle as a recording would come: 44.1 kHz stereo.
    const std::vector<std::int16_t> left = Chirp(2800, 3400, 0.8, 44100);
    const std::vector<std::int16_t> right = Tone(3000, 0.8, 44100, 0.3);
    std::vector<std::int16_t> stereo;
    // Left and right alternate, as WAV stores stereo. Both must have the same length, since the
    // loop counts by `left` and reads `right` at the same place.
    for (std::size_t i = 0; i < left.size(); ++i) {
      stereo.push_back(left[i]);
      stereo.push_back(right[i]);
    }
    WriteFile(folder / "sounds/whistle.wav", WavBytes(stereo, 44100, 2));
  } else {
    WriteFile(folder / "sounds/goal.hdr", Header(kSamplePbpTag, 0, 32));
    WriteFile(folder / "sounds/goal.dat", Pattern(4000, 7));
    WriteFile(folder / "sounds/crowd.hdr", Header(kSampleRinkTag, 0, 28));
    WriteFile(folder / "sounds/crowd.dat", Pattern(2500, 8));
  }
  // Counted from the indexes as built, not copied from the request.
  return {pbp.sounds.size(), rink.sounds.size(), germanBank.index.sounds.size()};
}

}  // namespace fixture
