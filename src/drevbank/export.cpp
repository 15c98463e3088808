// drevbank export: a sound's stored header and audio data as a pair that imports again, or
// with --wav its variations decoded as WAV files.
#include "drevbank/export.h"

#include <algorithm>

#include "bank/category_codes.h"
#include "bank/folder_edit.h"
#include "bank/refusal.h"
#include "bank/working_copy.h"
#include "drevbank/bank_names.h"
#include "drevbank/command_table.h"
#include "drevbank/commands.h"
#include "drevbank/play.h"
#include "drevbank/requested_bank.h"
#include "drevbank/sound_view.h"
#include "drevbank/whole_file.h"
#include "platform/failure.h"
#include "platform/interrupt.h"
#include "platform/read_ahead_stream.h"
#include "platform/write_behind_stream.h"
#include "sound/sound_error.h"
#include "sound/wav.h"

namespace drevbank {

using namespace bank;
using namespace platform;

namespace {

/// A sound to export, held small: a bank of 60,000 sounds holds as many.
struct Target {
  std::uint32_t sound;  // its slot
  /// Named by category and number (--all), or by its number alone.
  bool byCategory = false;
  /// A number twice in one category: the later entries are told apart by their slot.
  bool repeated = false;
  /// export --wav: the sound's variations, a WAV each.
  std::uint32_t variations = 0;
  /// Per file (the raw pair's two, or a WAV per variation) with --skip-existing: there
  /// already with the size it would be written with, so it is kept.
  std::vector<bool> kept = {};
};

/// The name the target's files take, before their endings.
std::string NameOf(const Target& target, const std::vector<SoundListing>& sounds) {
  const SoundListing& s = sounds[target.sound];
  if (!target.byCategory) return std::to_string(s.number);
  std::string name = "c" + std::to_string(CategoryOf(s.code)) + "-" + std::to_string(s.number);
  if (target.repeated) name += "-entry" + std::to_string(target.sound);
  return name;
}

/// Whether every file of a sound is kept.
bool AllKept(const std::vector<bool>& kept) {
  return !kept.empty() && std::find(kept.begin(), kept.end(), false) == kept.end();
}

/// The sounds to export.
std::vector<Target> Targets(const ExportRequest& request, const ReadBank& bank,
                            const std::vector<SoundListing>& sounds) {
  std::vector<Target> targets;
  if (request.all) {
    for (std::size_t i = 0; i < sounds.size(); ++i) {
      // --category and --numbers narrow the bank to the sounds they name.
      if (request.bank.categoryCode && sounds[i].code != *request.bank.categoryCode) continue;
      if (request.numbers && (sounds[i].number < request.numbers->first ||
                              sounds[i].number > request.numbers->second)) {
        continue;
      }
      targets.push_back({static_cast<std::uint32_t>(i), true});
    }
    // A number twice in one category: every entry after the first in table order. Sorted by
    // category, number and slot, each is found beside the one before it.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;  // (code and number, target)
    keys.reserve(targets.size());
    for (std::size_t t = 0; t < targets.size(); ++t) {
      const SoundListing& s = sounds[targets[t].sound];
      const auto category = static_cast<std::uint32_t>(CategoryOf(s.code));
      keys.push_back({category << 16 | s.number, static_cast<std::uint32_t>(t)});
    }
    std::sort(keys.begin(), keys.end());
    for (std::size_t k = 1; k < keys.size(); ++k) {
      if (keys[k].first == keys[k - 1].first) targets[keys[k].second].repeated = true;
    }
  } else {
    FoundSound found = FindSound(bank.image.Entries(), *request.number, request.bank.categoryCode);
    targets.push_back({static_cast<std::uint32_t>(found.slot)});
  }
  return targets;
}

/// The targets in the order of their data, so the audio bank is read from start to end.
std::vector<Target> ByData(std::vector<Target> targets, const std::vector<SoundListing>& sounds) {
  std::stable_sort(targets.begin(), targets.end(), [&](const Target& a, const Target& b) {
    return sounds[a.sound].dataOffset < sounds[b.sound].dataOffset;
  });
  return targets;
}

/// Whether the folder an export writes to is there already: where it is not, no file of the
/// export can be, and none is looked for.
bool OutFolderThere(FileSystem& files, const std::string& folder) {
  return folder.empty() || files.KindOfName(folder) != NameKind::Missing;
}

void RefuseExisting(FileSystem& files, const std::string& path) {
  if (files.FileExists(path)) {
    throw Refusal(files.DisplayForm(path) + " exists already; give --force to overwrite it");
  }
}

/// Makes the folder the export writes to, and removes the working files that an export
/// killed while it wrote a file left there (those no export at work holds), so that an
/// export resumed with --skip-existing leaves the folder as a whole one would.
void MakeOutFolder(FileSystem& files, const std::string& folder) {
  if (!folder.empty() && !files.MakeFolder(folder)) {
    throw Failure("FileCreateError", "Unable to create the folder " + files.DisplayForm(folder));
  }
  for (const LeftWorkingFile& left : LeftWorkingFiles(files, folder, {kWorkingCopyPrefix})) {
    files.Remove(left.path);
  }
}

/// A step of an export's progress, where an interrupt stops it: `done` of the `total` sounds
/// were written whole (a file is written beside its name and renamed), the rest not begun.
void ExportStep(ProgressScope& progress, std::size_t done, std::size_t total,
                const std::string& where) {
  try {
    progress.Step(done);
  } catch (const Interrupted&) {
    if (done == 0) throw;
    throw Interrupted("stopped: " + std::to_string(done) + " of " + std::to_string(total) +
                      " sounds were exported to " + where +
                      ", each whole; export again with --skip-existing to go on");
  }
}

/// Whether `path` is there already with the size it would be written with (--skip-existing).
bool AlreadyThere(FileSystem& files, const std::string& path, std::optional<std::uint64_t> size) {
  return size && files.FileExists(path) && files.Open(path, Access::Read)->Size() == *size;
}

/// The size of a variation's WAV: the header and the samples the decoder gives, the sum of
/// the stream's blocks (for MicroTalk at most its header's count); none for a damaged stream.
std::optional<std::uint64_t> WavSize(ReadBank& bank, const VariationView& variation) {
  const sound::StreamSummary summary =
      sound::SummarizeStream(*bank.audio, variation.begin, variation.limit);
  if (summary.damage) return std::nullopt;
  const int channels = summary.format.channels;
  return sound::Pcm16WavHeader(summary.format.rate, channels, summary.samples).size() +
         summary.samples * static_cast<std::uint64_t>(channels) * 2;
}

/// What the progress line says of an export, with the sounds kept as they were.
std::string ExportingText(std::size_t kept) {
  return kept == 0 ? std::string("exporting sounds")
                   : "exporting sounds (" + std::to_string(kept) + " already there, skipped)";
}

std::string WhereTo(FileSystem& files, const std::string& folder) {
  return folder.empty() ? std::string("the current folder") : files.DisplayForm(folder);
}

/// The exported files are published without a flush each; one flush of their folder at the
/// end makes them all durable.
void FlushExported(FileSystem& files, const std::string& folder) {
  if (!files.FlushFiles(folder.empty() ? std::string(".") : folder)) {
    throw Failure("FileFlushError",
                  "Unable to flush the exported files in " + WhereTo(files, folder));
  }
}

/// export --wav: each variation decoded into a WAV; a sound that cannot be decoded is a
/// failure alone and skipped among all.
ExportReport ExportWav(const ExportRequest& request, FileSystem& files, ReadBank& bank,
                       const std::string& shownIndex, Progress& progressShown) {
  const std::vector<SoundListing> sounds = ListSounds(bank.image, bank.audio->Size());
  std::vector<Target> targets = ByData(Targets(request, bank, sounds), sounds);
  // The streams are read in the order of the data, through one window.
  bank.audio = std::make_unique<ReadAheadStream>(std::move(bank.audio));
  const std::string folder = request.outFolder;
  const bool folderThere = OutFolderThere(files, folder);
  // The path of variation `k` (from 1) of `target`'s sound.
  auto pathOf = [&](const Target& target, std::size_t k) {
    return PathIn(folder, NameOf(target, sounds) +
                              (target.variations == 1 ? std::string() : "-" + std::to_string(k)) +
                              ".wav");
  };
  // The sounds to write: what a sound's WAVs are called and which are kept is decided for
  // all before anything is written, and its view made again as it is written, so that what
  // is held does not grow with the bank beyond a few numbers a sound.
  std::vector<Target*> jobs;
  ExportReport report;
  report.wav = true;
  report.all = request.all;
  report.index = shownIndex;
  report.where = WhereTo(files, folder);
  std::vector<std::string>& skipped = report.skipped;
  auto cannot = [&](const SoundListing& s, const std::string& why) {
    const std::string what = "sound " + std::to_string(s.number) + " (" + CategoryText(s.code) +
                             ") cannot be decoded: " + why;
    if (!request.all) {
      throw Failure("SoundNotDecodable", what + "; its raw pair exports without --wav");
    }
    skipped.push_back("skipped " + what);
  };
  for (Target& target : targets) {
    const SoundListing& s = sounds[target.sound];
    if (!s.headerInside) {
      cannot(s, "its stored header lies outside the sound index");
      continue;
    }
    const SoundView view = ViewSound(bank, s, shownIndex, StreamWalk::HeaderOnly);
    if (std::optional<std::string> why = WhyNotDecodable(view)) {
      cannot(s, *why);
      continue;
    }
    target.variations = view.variations.size();
    for (std::size_t k = 1; k <= target.variations; ++k) {
      target.kept.push_back(
          request.skipExisting && folderThere &&
          AlreadyThere(files, pathOf(target, k), WavSize(bank, view.variations[k - 1])));
    }
    if (AllKept(target.kept)) {
      ++report.kept;
      continue;
    }
    jobs.push_back(&target);
  }
  if (!request.force && folderThere) {
    for (const Target* job : jobs) {
      for (std::size_t k = 1; k <= job->variations; ++k) {
        if (!job->kept[k - 1]) RefuseExisting(files, pathOf(*job, k));
      }
    }
  }
  MakeOutFolder(files, folder);
  std::size_t& written = report.files;
  std::size_t& decoded = report.sounds;
  ProgressScope progress(progressShown, ExportingText(report.kept), jobs.size());
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    ExportStep(progress, j, jobs.size(), report.where);
    const Target& job = *jobs[j];
    const SoundListing& s = sounds[job.sound];
    std::vector<std::string> shown;
    std::vector<std::string> published;  // this sound's WAVs written so far
    // A sound that fails part way leaves none of its WAVs behind.
    auto unpublish = [&] {
      for (const std::string& path : published) files.Remove(path);
      written -= published.size();
    };
    try {
      const SoundView view = ViewSound(bank, s, shownIndex, StreamWalk::HeaderOnly);
      for (std::size_t k = 1; k <= job.variations; ++k) {
        const std::string path = pathOf(job, k);
        if (!request.all) shown.push_back(files.DisplayForm(path));
        if (job.kept[k - 1]) continue;
        WriteFile(
            files, path,
            [&](FileStream& file) {
              // The WAV's header, blocks and lengths reach the file in one write where they fit.
              WriteBehindStream held(file);
              DecodeVariation(bank, view, static_cast<int>(k), held);
              held.Drain();
            },
            Flush::Later);
        published.push_back(path);
        ++written;
      }
    } catch (const sound::DamagedSound& damage) {
      unpublish();
      cannot(s, DamageText(damage));
      continue;
    } catch (const sound::UnsupportedSound& unsupported) {
      unpublish();
      cannot(s, Message(unsupported));
      continue;
    }
    ++decoded;
    if (!request.all) report.exported.push_back({s.number, s.code, std::move(shown), {}});
  }
  FlushExported(files, folder);
  return report;
}

}  // namespace

ExportReport ExportRequested(const ExportRequest& request, Platform& platform,
                             Progress& progressShown) {
  FileSystem& files = platform.files;
  ReadBank bank = ReadRequested(files, request.bank).bank;
  const std::string& shownIndex = bank.shownIndex;
  if (request.wav) return ExportWav(request, files, bank, shownIndex, progressShown);
  const std::vector<SoundListing> sounds = ListSounds(bank.image, bank.audio->Size());
  std::vector<Target> targets = Targets(request, bank, sounds);
  const std::string folder = request.outFolder;
  auto pathOf = [&](const std::string& name) { return PathIn(folder, name); };
  ExportReport report;
  constexpr const char* kExtensions[] = {".hdr", ".dat"};
  const bool folderThere = OutFolderThere(files, folder);
  if (request.skipExisting && folderThere) {
    std::erase_if(targets, [&](Target& target) {
      const SoundListing& s = sounds[target.sound];
      const std::string name = NameOf(target, sounds);
      target.kept = {AlreadyThere(files, pathOf(name + ".hdr"), s.headerSize),
                     AlreadyThere(files, pathOf(name + ".dat"), s.dataSize)};
      report.kept += AllKept(target.kept);
      return AllKept(target.kept);
    });
  }
  auto kept = [](const Target& target, std::size_t file) {
    return !target.kept.empty() && target.kept[file];
  };
  if (!request.force && folderThere) {
    for (const Target& target : targets) {
      for (std::size_t file = 0; file < 2; ++file) {
        if (!kept(target, file)) {
          RefuseExisting(files, pathOf(NameOf(target, sounds) + kExtensions[file]));
        }
      }
    }
  }
  for (const Target& target : targets) StoredHeader(bank, sounds[target.sound], shownIndex);
  MakeOutFolder(files, folder);
  report.all = request.all;
  report.index = shownIndex;
  report.where = WhereTo(files, folder);
  ProgressScope progress(progressShown, ExportingText(report.kept), targets.size());
  std::size_t exported = 0;
  targets = ByData(std::move(targets), sounds);
  for (const Target& target : targets) {
    ExportStep(progress, exported++, targets.size(), report.where);
    const SoundListing& s = sounds[target.sound];
    const std::string name = NameOf(target, sounds);
    if (!kept(target, 0)) {
      WriteWhole(files, pathOf(name + kExtensions[0]), StoredHeader(bank, s, shownIndex),
                 Flush::Later);
    }
    if (!kept(target, 1)) {
      CopyWhole(files, pathOf(name + kExtensions[1]), *bank.audio, s.dataOffset, s.dataSize,
                Flush::Later);
    }
    if (!request.all) {
      report.exported.push_back(
          {s.number,
           s.code,
           {files.DisplayForm(pathOf(name + ".hdr")), files.DisplayForm(pathOf(name + ".dat"))},
           {s.headerSize, s.dataSize}});
    }
  }
  FlushExported(files, folder);
  report.sounds = report.files = targets.size();
  return report;
}

void RenderText(const ExportReport& report, Output& out) {
  for (const ExportReport::Sound& sound : report.exported) {
    if (report.wav) {
      std::string line = "exported sound " + std::to_string(sound.number) + " (" +
                         CategoryText(sound.code) + ") as WAV: ";
      for (std::size_t i = 0; i < sound.files.size(); ++i) {
        line += (i ? ", " : "") + sound.files[i];
      }
      out.Line(line);
    } else {
      out.Line("exported sound " + std::to_string(sound.number) + " (category " +
               std::to_string(CategoryOf(sound.code)) + "): " + sound.files[0] + " (" +
               std::to_string(sound.bytes[0]) + " bytes), " + sound.files[1] + " (" +
               std::to_string(sound.bytes[1]) + " bytes)");
    }
  }
  const std::string kept = report.kept == 0 ? std::string()
                                            : "; kept " + std::to_string(report.kept) +
                                                  " already there with their sizes";
  if (!report.all) {
    if (report.kept != 0) out.Line("kept the files already there with their sizes");
    return;
  }
  if (!report.wav) {
    out.Line("exported " + std::to_string(report.sounds) + " sounds of " + report.index + " to " +
             report.where + kept);
    return;
  }
  for (const std::string& line : report.skipped) out.Line(line);
  out.Line("exported " + std::to_string(report.sounds) + " sounds of " + report.index + " as " +
           std::to_string(report.files) + " WAV files to " + report.where + "; skipped " +
           std::to_string(report.skipped.size()) +
           (report.skipped.empty()
                ? std::string()
                : " that cannot be decoded (their raw pairs export without --wav)") +
           kept);
}

std::vector<unsigned char> RawPart(const SoundRequest& request, Platform& platform, bool header) {
  ReadBank bank = ReadRequested(platform.files, request).bank;
  const FoundSound found = FindSound(bank.image.Entries(), request.number, request.categoryCode);
  const std::vector<SoundListing> sounds = ListSounds(bank.image, bank.audio->Size());
  const SoundListing& sound = sounds.at(found.slot);
  if (header) return StoredHeader(bank, sound, bank.shownIndex);
  std::vector<unsigned char> data(static_cast<std::size_t>(sound.dataSize));
  bank.audio->Seek(static_cast<std::int64_t>(sound.dataOffset), SeekOrigin::Begin);
  bank.audio->ReadExact(data.data(), data.size());
  return data;
}

ExportRequest ParseExport(const ArgumentLine& line) {
  const BankOptions options = ReadBankOptions(line);
  ExportRequest exported;
  exported.all = line.Has(kAllOption);
  exported.numbers = ReadNumbers(line);
  if (exported.numbers && !exported.all) throw UsageError("--numbers goes with --all");
  RequireWordCount(line, exported.all ? 1 : 2);
  exported.bank = {WordBank(line, options), options.category, options.categoryCode};
  if (!exported.all) exported.number = WordNumber(line, 1);
  exported.skipExisting = line.Has(kSkipExistingOption);
  exported.wav = line.Has(kWavOption);
  exported.force = line.Has(kForceOption);
  exported.outFolder = ReadOut(line);
  return exported;
}

int Export(const ExportRequest& request, const RunOptions&, Platform& platform, Output& out) {
  RenderText(ExportRequested(request, platform, out.progress()), out);
  return kExitSuccess;
}

}  // namespace drevbank
