/*
 * Turns the bank or sound a command line names into a bank ready to read, and refuses what the
 * installed edition does not offer. The two request readers work from the line alone;
 * `ReadRequested` then finds the edition, lets `Read` check the language, load the index and open
 * the audio, and checks the category last, because that may need the index's entries. Edits get
 * the same language and category checks through `EditChecks`. Failures leave as exceptions:
 * `BadRequest` for a language or category that does not fit, `Refusal` for a missing game or
 * index, `DamagedFile` for a header outside the index.
 */
#include "drevbank/requested_bank.h"

#include <bitset>
#include <cstddef>
#include <utility>

#include "bank/category_codes.h"
#include "bank/damaged.h"
#include "bank/index_format.h"
#include "bank/index_scan.h"
#include "bank/refusal.h"
#include "drevbank/bank_names.h"
#include "drevbank/command_line.h"
#include "drevbank/messages.h"

namespace drevbank {

using namespace bank;
using namespace platform;

// The options come first because `WordBank` needs them, and the word count is required before the
// word is taken.
BankRequest ReadBankRequest(const ArgumentLine& line) {
  const BankOptions options = ReadBankOptions(line);
  RequireWordCount(line, 1);
  return {WordBank(line, options), options.category, options.categoryCode};
}

SoundRequest ReadSoundRequest(const ArgumentLine& line) {
  const BankOptions options = ReadBankOptions(line);
  RequireWordCount(line, 2);
  SoundRequest sound;
  // The cast assigns just the part shared with `BankRequest`; the number, word 1 after the bank's
  // word 0, is filled in separately.
  static_cast<BankRequest&>(sound) = {WordBank(line, options), options.category,
                                      options.categoryCode};
  sound.number = WordNumber(line, 1);
  return sound;
}

// The result is a reference that `RequestedBank` keeps, so the edition has to outlive every bank
// read with it.
const Edition& RequireEdition(FileSystem& files) {
  const Edition* edition = DetectEdition(files);
  if (edition == nullptr) {
    throw Refusal(
        "Unable to determine the version of NHL game; run drevbank in the game's main folder.");
  }
  return *edition;
}

void CheckLanguage(const Edition& edition, char language) {
  // English passes on every edition, in either case of the letter.
  if (!edition.HasLanguages() && language != 'e' && language != 'E') {
    Sentence words = Option("--lang") + " applies to NHL 2002 only";
    words.page = "only NHL 2002 has a play-by-play bank per language";
    throw BadRequest(words);
  }
}

ReadBank Read(FileSystem& files, const Edition& edition, BankKind bank, char language) {
  // Checked before anything is opened, so a wrong language is reported as a bad request and not as
  // an index that cannot be found.
  CheckLanguage(edition, language);
  ReadBank read;
  read.located = LocateBank(edition, bank, language);
  std::unique_ptr<FileStream> container = files.Open(read.located.ContainerPath, Access::Read);
  std::optional<IndexImage> image = ScanIndex(*container, edition, read.located.IndexName,
                                              files.DisplayForm(read.located.ContainerPath));
  if (!image) throw Refusal(IndexNotFound(files, edition, read.located));
  read.image = std::move(*image);
  // The audio stream stays open in the result, while the container's closes on return, as the
  // index is in memory by then.
  read.audio = files.Open(read.located.BankPath, Access::Read);
  read.shownIndex = IndexShown(files, edition, read.located);
  return read;
}

void CheckCategory(const Edition& edition, std::optional<BankKind> bank,
                   std::optional<int> category, const edit::EntriesOf& entries) {
  if (bank != BankKind::PlayByPlay || !category) return;
  const std::bitset<256> categories = edition.CategorySet();
  // `test` throws `std::out_of_range` for a position past 255, so the category must already lie in
  // 0 to 255.
  if (categories.test(static_cast<std::size_t>(*category))) return;
  // A category outside the edition's set still passes when some entry of the index carries its
  // code. An add passes no `entries`, so for it the edition's set alone decides.
  if (entries) {
    const std::uint16_t code = CodeOf(static_cast<std::uint16_t>(*category));
    for (const IndexEntry& entry : entries()) {
      if (entry.Code == code) return;
    }
  }
  std::string known;
  // The loop's `category` hides the parameter until the loop ends; the message after it prints the
  // requested one again. A set of 1, 4 and 9 reads "1, 4, 9".
  for (std::size_t category = 0; category < categories.size(); ++category) {
    if (categories.test(category)) known += (known.empty() ? "" : ", ") + std::to_string(category);
  }
  throw BadRequest("NHL " + std::to_string(edition.version) + " has no play-by-play category " +
                   std::to_string(*category) + " (its categories: " + known + ")");
}

// Builds the refusal without throwing it, so that `NotAModel` can wrap the same words in an
// exception pointer.
Refusal NotAModelRefusal(std::uint16_t number, std::uint16_t code) {
  return Refusal("sound " + std::to_string(number) + " (" + CategoryText(code) +
                 ") cannot be a model: its stored header is not a sound group header drevbank "
                 "recognises");
}

const edit::RequestChecks& EditChecks() {
  // `Language` and `Category` throw by themselves, whereas the other three hand back an exception
  // for the caller to raise.
  struct Checks : edit::RequestChecks {
    void Language(const Edition& edition, char language) const override {
      CheckLanguage(edition, language);
    }
    void Category(const Edition& edition, BankKind bank, edit::Category category,
                  const edit::EntriesOf& entries) const override {
      CheckCategory(edition, bank, category, entries);
    }
    std::exception_ptr NoModelIn(std::uint16_t code) const override {
      const std::string lacks =
          CategoryText(code) +
          " holds no sound whose header drevbank recognises to make the new sound like; ";
      Sentence words = lacks + "give " + Option("--like") + " NUMBER";
      words.page = lacks + "name a model sound";
      return std::make_exception_ptr(WordedRefusal(words));
    }
    std::exception_ptr NotAModel(std::uint16_t number, std::uint16_t code) const override {
      return std::make_exception_ptr(NotAModelRefusal(number, code));
    }
    std::exception_ptr NotReplaceableFromRecording(std::uint16_t number,
                                                   std::uint16_t code) const override {
      return std::make_exception_ptr(
          Refusal("sound " + std::to_string(number) + " (" + CategoryText(code) +
                  ") cannot be replaced from a WAV: its stored header is not a sound group "
                  "header drevbank recognises; replace it with a .hdr/.dat pair"));
    }
  };
  // Built on the first call and without state, so one object serves every caller and the reference
  // stays valid.
  static const Checks checks;
  return checks;
}

RequestedBank ReadRequested(FileSystem& files, const BankRequest& request) {
  const Edition& edition = RequireEdition(files);
  RequestedBank read{edition, Read(files, edition, request.bank.kind, request.bank.language)};
  // The lambda refers to the local `read`, which is fine because `CheckCategory` calls it before
  // returning, if at all.
  CheckCategory(edition, request.bank.kind, request.category,
                [&] { return read.bank.image.Entries(); });
  return read;
}

std::vector<unsigned char> StoredHeader(const ReadBank& bank, const SoundListing& sound,
                                        const std::string& shownIndex) {
  // Both conditions guard the copy below: the header lies inside the index, and it has at least
  // the `kInterpretedSize` bytes.
  if (!sound.headerInside || sound.headerSize < SoundHeader::kInterpretedSize) {
    throw DamagedFile(shownIndex, "the sound header of sound " + std::to_string(sound.number) +
                                      " lies outside the sound index");
  }
  return std::vector<unsigned char>(
      bank.image.bytes.begin() + sound.headerOffset,
      bank.image.bytes.begin() + sound.headerOffset + sound.headerSize);
}

}  // namespace drevbank
