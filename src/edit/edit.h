/// One typed edit model, where the banks and the sounds meet: an edit of a bank is an
/// import, a replace, a rename or a delete; a sound put in comes from a `.hdr`/`.dat` pair
/// on disk, from a header and data in memory, or from a recording made like a model sound.
/// `Apply` makes an edit on a batch (bank::FolderEdit) in memory, exactly as a single run of
/// the edit would, and returns what it did as a typed outcome; the batch commits its edits
/// at once. The front ends read their requests into these edits and word the outcomes.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bank/folder_edit.h"
#include "bank/game_folder.h"
#include "edit/recording.h"
#include "platform/file_system.h"
#include "platform/progress.h"
#include "sound/new_sound.h"

namespace edit {

/// A sound's `.hdr`/`.dat` pair, by either name or none (`path` as given).
struct PairOnDisk {
  std::string path;
};
/// A sound's header and audio data in memory, as a `.hdr` and a `.dat` would hold them.
struct SoundBytes {
  std::string shown;  // the name messages give it
  std::vector<unsigned char> header;
  std::vector<unsigned char> data;
};
using SoundInput = std::variant<PairOnDisk, SoundBytes, Recording>;

/// A play-by-play category as a request gives it (1 … 255); none: the number decides.
using Category = std::optional<int>;

/// A new sound as `number`, in the category drevmark's import chooses.
struct Import {
  bank::BankRef bank;
  std::uint16_t number = 0;
  Category category;
  SoundInput sound;
};
/// A sound given new content under its number and category.
struct Replace {
  bank::BankRef bank;
  std::uint16_t number = 0;
  Category category;
  SoundInput sound;
};
/// A sound given a new number, with the bytes drevmark's rename gives (across 800 it moves
/// between play-by-play categories 1 and 3).
struct Rename {
  bank::BankRef bank;
  std::uint16_t number = 0;
  std::uint16_t newNumber = 0;
  Category category;
};
/// A sound taken out of the index; its data stays in the audio bank.
struct Delete {
  bank::BankRef bank;
  std::uint16_t number = 0;
  Category category;
};
using Edit = std::variant<Import, Replace, Rename, Delete>;

/// Where an edit was made: the bank, whether the edition keeps a play-by-play bank per
/// language (so the language names it), and its index and audio bank as users see them.
struct Place {
  bank::BankRef bank;
  bool perLanguage = false;
  std::string index;
  std::string audio;
};
/// What a sound made from a recording came to.
struct FromRecording {
  sound::NewCodec codec = sound::NewCodec::EaXa;
  std::optional<double> kbits;   // a MicroTalk sound's frame rate obtained
  bool eaXaOfMicroTalk = false;  // made in EA-XA like a MicroTalk model
  std::string readNote;          // what reading the WAV noticed
  /// A MicroTalk model's rate below the least the encoder keeps, and that least it took
  /// (kbit/s); 0 when none was raised.
  double raisedFrom = 0;
  double raisedTo = 0;
};
/// A sound put in (an import, or a replace's new sound): its entry as the edit left the
/// index, the bytes of data it appends, and what it was made from.
struct PutIn {
  Place place;
  bank::IndexEntry entry;
  std::uint64_t dataBytes = 0;
  std::string input;  // the pair or recording, as users see it named
  std::optional<FromRecording> recording;
};
struct Imported : PutIn {};
struct Replaced : PutIn {};
struct Renamed {
  Place place;
  std::uint16_t number = 0, code = 0;        // before
  std::uint16_t newNumber = 0, newCode = 0;  // after
};
struct Deleted {
  Place place;
  bank::IndexEntry entry;  // the entry removed
};
using Outcome = std::variant<Imported, Replaced, Renamed, Deleted>;

/// The entries of a bank's index, read only when a check needs them.
using EntriesOf = std::function<std::vector<bank::IndexEntry>()>;

/// What the front end that asks for an edit checks and refuses in its own words: the
/// language a request names (before the index is read), a play-by-play category the
/// edition does not have (given `entries` for an edit of a sound that is there, which the
/// bank may hold in a category of its own), and an import from a recording into a category
/// that holds no sound to make it like, a model sound whose header is not recognised, and a
/// replace from a recording of a sound whose header is not recognised. The checks raise their
/// refusal; the others give the refusal for the edit to raise.
class RequestChecks {
 public:
  virtual ~RequestChecks() = default;
  virtual void Language(const bank::Edition& edition, char language) const = 0;
  virtual void Category(const bank::Edition& edition, bank::BankKind bank, Category category,
                        const EntriesOf& entries) const = 0;
  virtual std::exception_ptr NoModelIn(std::uint16_t code) const = 0;
  virtual std::exception_ptr NotAModel(std::uint16_t number, std::uint16_t code) const = 0;
  virtual std::exception_ptr NotReplaceableFromRecording(std::uint16_t number,
                                                         std::uint16_t code) const = 0;
};

/// Makes `edit` on `batch` of `edition`'s folder, its request checked by `checks`; a
/// recording is encoded counting its steps on `progress`. Raises a `bank::Refusal` (or a
/// failure) when it cannot be made, as the batch's own edits do.
Outcome Apply(bank::FolderEdit& batch, const bank::Edition& edition, platform::FileSystem& files,
              const RequestChecks& checks, const Edit& edit,
              platform::Progress& progress = platform::NoProgress());

}  // namespace edit
