/*
 * Turns labels for game sounds into file text and back, and keeps them in a sorted map keyed by
 * sound. Reading goes from the folder through a check of the name and size to a parser that splits
 * lines, builds a key, undoes escapes and tests the label; what fails is collected as issues, not
 * thrown. Changing starts from the stricter read, which throws those issues, then edits the set
 * and writes the whole text through a working file. Reader, setter and table import can share one
 * label test and one key reader, so both forms of input follow the same limits. Bank-wide steps
 * rely on the key order: bank, language, category, number.
 */
#include "bank/sound_labels.h"

#include <algorithm>
#include <memory>

#include "bank/category_codes.h"
#include "bank/pair_commit.h"
#include "platform/failure.h"
#include "platform/utf8_text.h"
#include "platform/working_file.h"

namespace bank {

std::string_view LabelProblemText(LabelProblem problem) {
  switch (problem) {
    case LabelProblem::TooLarge:
      return "the labels are larger than 16 MiB";
    case LabelProblem::NotRegularFile:
      return "the labels file is not a regular file";
    case LabelProblem::NotUtf8:
      return "the text is not UTF-8";
    case LabelProblem::NoHead:
      return "the labels file does not begin with its head line";
    case LabelProblem::UnknownVersion:
      return "the labels file is of a later format";
    case LabelProblem::MissingField:
      return "the line is not a bank, a language, a category, a number and a label";
    case LabelProblem::BadBank:
      return "the bank is neither pbp nor rink";
    case LabelProblem::BadLanguage:
      return "the language is neither e nor g";
    case LabelProblem::BadCategory:
      return "the category is not a number from 0 to 255";
    case LabelProblem::BadNumber:
      return "the sound number is not a number from 0 to 65535";
    case LabelProblem::EmptyLabel:
      return "the label is empty";
    case LabelProblem::LabelTooLong:
      return "the label is longer than 1000 bytes";
    case LabelProblem::ControlCharacter:
      return "the label holds a control character";
    case LabelProblem::BadEscape:
      return "a backslash is followed by neither a backslash nor n";
    case LabelProblem::RepeatedKey:
      return "the sound has a label already";
    case LabelProblem::NoHeader:
      return "the table has no header row";
    case LabelProblem::MissingColumn:
      return "a column is missing";
    case LabelProblem::RepeatedColumn:
      return "a column is named twice";
    case LabelProblem::UnclosedQuote:
      return "a quoted field is not closed";
    case LabelProblem::AfterQuote:
      return "text follows a quoted field";
    case LabelProblem::ExtraField:
      return "the row has more fields than the header";
    case LabelProblem::LanguageNotOnEdition:
      return "the game has no play-by-play in that language";
    case LabelProblem::CategoryNotOnEdition:
      return "the game has no such play-by-play category";
  }
  // Reached only with a value outside the enumerators. With no default case in the switch, a
  // compiler can warn when a new enumerator has no text.
  return "the labels are damaged";
}

// The count in `unlisted` rises only once `listed` is full, which is why `Empty()` can look at
// `listed` alone.
void LabelIssues::Add(LabelIssue issue) {
  if (listed.size() < kIssuesListed) {
    listed.push_back(std::move(issue));
  } else {
    ++unlisted;
  }
}

namespace {

/// The issues shown in a refusal's text; the refusal itself carries all that were listed.
constexpr std::size_t kIssuesInText = 10;

// Joins up to ten issues with "; " and closes with the number left out. With 250 issues, 200 are
// listed and 50 only counted, so ten are shown and the text ends in "; 240 more".
std::string RefusalText(const LabelIssues& issues) {
  std::string text;
  const std::size_t shown = std::min(issues.listed.size(), kIssuesInText);
  for (std::size_t i = 0; i < shown; ++i) {
    const LabelIssue& issue = issues.listed[i];
    if (!text.empty()) text += "; ";
    if (issue.line > 0) text += "line " + std::to_string(issue.line) + ": ";
    text += LabelProblemText(issue.problem);
    if (!issue.detail.empty()) text += " (" + issue.detail + ")";
  }
  if (issues.Count() > shown) text += "; " + std::to_string(issues.Count() - shown) + " more";
  return text;
}

// Lets the single-issue constructor delegate to the one that takes a list, so both build their
// text the same way.
LabelIssues OneIssue(LabelIssue issue) {
  LabelIssues issues;
  issues.Add(std::move(issue));
  return issues;
}

/// A field as an issue shows it.
std::string Shown(std::string_view field) { return platform::ShownText(field, 40); }

// Covers the controls below 0x20, DEL and the range 0x80 to 0x9F. A carriage return counts as one,
// so a label cannot hold it.
bool IsControl(char32_t point) {
  return (point < 0x20 && point != '\t' && point != '\n') || (point >= 0x7F && point <= 0x9F);
}

// An empty text is blank too, since the search then finds nothing. Other kinds of space, such as a
// no-break space, count as content.
bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\n") == std::string_view::npos;
}

// Changes A to Z only and ignores the locale, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

/// The decimal number in `field`, when it is one of at most `largest`.
std::optional<unsigned> Decimal(std::string_view field, unsigned largest) {
  // Without this test an empty field would read as 0.
  if (field.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Testing after each digit keeps the value from overflowing on long input: with a limit of
    // 65535 it reaches at most 655359 before the return. Leading zeros are accepted, so "005" is
    // 5.
    if (value > largest) return std::nullopt;
  }
  return value;
}

/// The first key of `bank`'s labels in key order, and the last.
LabelKey FirstOf(const LabelKey& bank) { return {bank.bank, bank.language, 0, 0}; }
// 255 and 65535 are the largest values the two fields can hold, so no key of the bank sorts after
// this one.
LabelKey LastOf(const LabelKey& bank) { return {bank.bank, bank.language, 255, 65535}; }

}  // namespace

// The base class is initialized first, so the text is built from `issues` before the list is moved
// into the member.
LabelsRefusal::LabelsRefusal(LabelIssues issues)
    : Refusal(RefusalText(issues)), issues_(std::move(issues)) {}

LabelsRefusal::LabelsRefusal(LabelIssue issue) : LabelsRefusal(OneIssue(std::move(issue))) {}

// Lower-casing makes 'E' and 'e' one key. For rink speech the bank's language is ignored and stays
// 0, so its labels cannot split over several keys.
LabelKey KeyOf(const BankRef& bank, std::uint8_t category, std::uint16_t number) {
  char language = 0;
  if (bank.kind == BankKind::PlayByPlay) {
    language = bank.language >= 'A' && bank.language <= 'Z'
                   ? static_cast<char>(bank.language - 'A' + 'a')
                   : bank.language;
  }
  return {bank.kind, language, category, number};
}

// Tests run from cheap to costly, and the first fault found is the one reported: a blank text of
// 2000 spaces is `EmptyLabel`, not `LabelTooLong`.
std::optional<LabelProblem> LabelFault(std::string_view label) {
  if (IsBlank(label)) return LabelProblem::EmptyLabel;
  if (label.size() > kLabelMax) return LabelProblem::LabelTooLong;
  for (std::size_t at = 0; at < label.size();) {
    char32_t point = 0;
    const std::size_t length = platform::Utf8Sequence(label, at, point);
    // A length of 0 must leave the loop here, because adding it to `at` would repeat the same
    // position forever.
    if (length == 0) return LabelProblem::NotUtf8;
    if (IsControl(point)) return LabelProblem::ControlCharacter;
    at += length;
  }
  return std::nullopt;
}

// The pointer leads into the map, so it must not be used after the label is cleared or its bank
// replaced.
const std::string* LabelSet::Find(const LabelKey& key) const {
  auto found = labels_.find(key);
  return found == labels_.end() ? nullptr : &found->second;
}

// The test comes before the map is touched, so a refusal leaves the set as it was. An existing
// label is overwritten.
void LabelSet::Set(const LabelKey& key, std::string label) {
  if (std::optional<LabelProblem> fault = LabelFault(label)) {
    throw LabelsRefusal(LabelIssue{*fault, 0, Shown(label)});
  }
  labels_[key] = std::move(label);
}

bool LabelSet::Clear(const LabelKey& key) { return labels_.erase(key) > 0; }

void LabelSet::FollowRename(const LabelKey& from, const LabelKey& to) {
  if (from == to) return;
  auto found = labels_.find(from);
  if (found == labels_.end()) {
    labels_.erase(to);
    return;
  }
  // The text is moved out first because the erase destroys the entry it lies in.
  std::string label = std::move(found->second);
  labels_.erase(found);
  labels_[to] = std::move(label);
}

// Only bank and language of the key matter here; the zeros are placeholders. `state` must be
// another set than this one, since the old labels are erased before those of `state` are copied
// in.
void LabelSet::ReplaceBank(const BankRef& bank, const LabelSet& state) {
  const LabelKey which = KeyOf(bank, 0, 0);
  labels_.erase(labels_.lower_bound(FirstOf(which)), labels_.upper_bound(LastOf(which)));
  labels_.insert(state.labels_.lower_bound(FirstOf(which)),
                 state.labels_.upper_bound(LastOf(which)));
}

// Walks both sorted sets side by side in one pass. With sounds 1 and 2 before and 2 and 3 after, 1
// is removed, the texts of 2 are compared, and 3 is added.
LabelDifference CompareLabels(const LabelSet& before, const LabelSet& after) {
  LabelDifference difference;
  auto old = before.begin();
  auto now = after.begin();
  while (old != before.end() || now != after.end()) {
    // A side that has ended counts as larger than any key. The end tests stand before the
    // comparisons so that an end iterator is not dereferenced.
    if (now == after.end() || (old != before.end() && old->first < now->first)) {
      difference.removed.push_back((old++)->first);
    } else if (old == before.end() || now->first < old->first) {
      difference.added.push_back((now++)->first);
    } else {
      if (old->second != now->second) difference.changed.push_back(now->first);
      ++old;
      ++now;
    }
  }
  return difference;
}

std::string_view LabelBankWord(BankKind bank) {
  return bank == BankKind::PlayByPlay ? "pbp" : "rink";
}

// Checks bank, language, category and number in that order and reports the first fault. `key` is
// assigned only at the end, so it is unchanged when an issue is returned.
std::optional<LabelIssue> ReadKey(const KeyFields& fields, FieldForm form, LabelKey& key) {
  const bool table = form == FieldForm::Table;
  const std::string bank = LowerAscii(fields.bank);
  std::optional<BankKind> kind;
  if (bank == "pbp" || (table && bank == "play-by-play")) kind = BankKind::PlayByPlay;
  if (bank == "rink" || (table && bank == "rink-speech")) kind = BankKind::RinkSpeech;
  if (!kind) return LabelIssue{LabelProblem::BadBank, 0, Shown(fields.bank)};

  const std::string language = LowerAscii(fields.language);
  std::optional<char> letter;
  if (*kind == BankKind::PlayByPlay) {
    if (language == "e" || language == "g") letter = language[0];
    if (table && language.empty()) letter = 'e';
  } else if (language == "-" || (table && (language.empty() || language == "e"))) {
    // This 0 is a found value: the optional is then set, and the test below asks whether it is
    // set, not whether the letter is zero.
    letter = 0;
  }
  if (!letter) return LabelIssue{LabelProblem::BadLanguage, 0, Shown(fields.language)};

  std::optional<unsigned> category = Decimal(fields.category, 255);
  const std::optional<unsigned> number = Decimal(fields.number, 65535);
  // A category that fails to parse passes only when a table left it empty; text such as "300" is
  // an issue in both forms.
  if (!category && !(table && fields.category.empty())) {
    return LabelIssue{LabelProblem::BadCategory, 0, Shown(fields.category)};
  }
  if (!number) return LabelIssue{LabelProblem::BadNumber, 0, Shown(fields.number)};
  // The default waits until the number has been checked, because in play-by-play it depends on
  // that number.
  if (!category) {
    const std::uint16_t code = *kind == BankKind::PlayByPlay
                                   ? CodeByNumber(static_cast<std::int32_t>(*number))
                                   : kRinkCategoryCode;
    // The category is the upper byte of a code: 0x0300 gives 3.
    category = code >> 8;
  }
  key = {*kind, *letter, static_cast<std::uint8_t>(*category), static_cast<std::uint16_t>(*number)};
  return std::nullopt;
}

// Rink speech keys pass without a test. When both language and category are lacking, the language
// is reported.
std::optional<LabelProblem> KeyOffEdition(const Edition& edition, const LabelKey& key) {
  if (key.bank != BankKind::PlayByPlay) return std::nullopt;
  if (edition.languages.find(key.language) == std::string_view::npos) {
    return LabelProblem::LanguageNotOnEdition;
  }
  if (!edition.CategorySet().test(key.category)) return LabelProblem::CategoryNotOnEdition;
  return std::nullopt;
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
/// The head line without its version: a head of a later format.
constexpr std::string_view kHeadWords = kLabelsHead.substr(0, kLabelsHead.rfind(' ') + 1);

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t point = 0;
    const std::size_t length = platform::Utf8Sequence(text, at, point);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

/// The label a line of the labels file writes as `written`; none at a bad escape.
std::optional<std::string> Unescaped(std::string_view written) {
  // Reads left to right and consumes an escape as a pair, so two backslashes followed by "n" give
  // a backslash and the letter n, not a line end. A lone backslash at the end is a bad escape.
  std::string label;
  label.reserve(written.size());
  for (std::size_t at = 0; at < written.size(); ++at) {
    if (written[at] != '\\') {
      label += written[at];
    } else if (at + 1 < written.size() && (written[at + 1] == '\\' || written[at + 1] == 'n')) {
      label += written[++at] == 'n' ? '\n' : '\\';
    } else {
      return std::nullopt;
    }
  }
  return label;
}

/// The label of one line of the labels file (without its line end), or its issue.
std::optional<LabelIssue> ReadLine(std::string_view line, LabelKey& key, std::string& label) {
  // Four spaces must be found, one after each key field. "pbp e 1 5" has three and is a
  // `MissingField`, while the same line with a space at its end has an empty label. Two spaces in
  // a row make an empty field, which `ReadKey` refuses.
  std::string_view parts[4];
  std::size_t at = 0;
  for (std::string_view& part : parts) {
    const std::size_t space = line.find(' ', at);
    if (space == std::string_view::npos) return LabelIssue{LabelProblem::MissingField, 0, {}};
    part = line.substr(at, space - at);
    at = space + 1;
  }
  if (std::optional<LabelIssue> issue =
          ReadKey({parts[0], parts[1], parts[2], parts[3]}, FieldForm::File, key)) {
    return issue;
  }
  std::optional<std::string> unescaped = Unescaped(line.substr(at));
  if (!unescaped) return LabelIssue{LabelProblem::BadEscape, 0, Shown(line.substr(at))};
  // The label is tested after unescaping, so the length limit applies to the real text and a label
  // made only of line ends counts as blank.
  if (std::optional<LabelProblem> fault = LabelFault(*unescaped)) {
    return LabelIssue{*fault, 0, Shown(*unescaped)};
  }
  label = std::move(*unescaped);
  return std::nullopt;
}

}  // namespace

LabelsRead ParseLabels(std::string_view text) {
  LabelsRead read;
  if (text.size() > kLabelsMax) {
    read.skipped.Add({LabelProblem::TooLarge, 0, {}});
    return read;
  }
  // A byte order mark would otherwise make the head line differ from the expected one.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // The line on which each accepted key first stood, for the detail of a repeat.
  std::map<LabelKey, int> lineOf;
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a line feed ends at the text's end; `at` then passes the size and the
    // loop stops.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (number == 1) {
      if (line == kLabelsHead) continue;
      // With a head not known here, the rest is not read at all. "drevbank labels 2" shares the
      // words before the version and is `UnknownVersion`; an empty first line is `NoHead`.
      const bool later = line.starts_with(kHeadWords);
      read.skipped.Add({later ? LabelProblem::UnknownVersion : LabelProblem::NoHead, 1,
                        later ? Shown(line) : std::string()});
      return read;
    }
    if (line.empty()) continue;
    // Tested on the whole line before it is split, so the key fields are covered too and the
    // malformed bytes are not put into an issue.
    if (!IsUtf8(line)) {
      read.skipped.Add({LabelProblem::NotUtf8, number, {}});
      continue;
    }
    LabelKey key;
    std::string label;
    if (std::optional<LabelIssue> issue = ReadLine(line, key, label)) {
      issue->line = number;
      read.skipped.Add(std::move(*issue));
      continue;
    }
    auto [first, added] = lineOf.emplace(key, number);
    if (!added) {
      read.skipped.Add({LabelProblem::RepeatedKey, number, std::to_string(first->second)});
      continue;
    }
    // `Set` repeats the label test, which `ReadLine` has already passed, so it does not refuse
    // here.
    read.labels.Set(key, std::move(label));
  }
  return read;
}

std::string LabelsText(const LabelSet& labels) {
  std::string text(kLabelsHead);
  text += '\n';
  for (const auto& [key, label] : labels) {
    text += LabelBankWord(key.bank);
    text += ' ';
    text += key.language == 0 ? '-' : key.language;
    text += ' ' + std::to_string(key.category) + ' ' + std::to_string(key.number) + ' ';
    // Escaping line feeds keeps each label on one line; escaping backslashes as well lets
    // `Unescaped` tell a written backslash and n from a line end.
    for (char c : label) {
      if (c == '\\') {
        text += "\\\\";
      } else if (c == '\n') {
        text += "\\n";
      } else {
        text += c;
      }
    }
    text += '\n';
    // Checked after each label, so an oversized set stops early. A text of exactly 16 MiB passes
    // here and in `ParseLabels`.
    if (text.size() > kLabelsMax) throw LabelsRefusal(LabelIssue{LabelProblem::TooLarge, 0, {}});
  }
  return text;
}

namespace {

/// Refuses a labels file's name that is something other than a regular file or nothing.
/// Whether there is a file.
bool LabelsFileThere(platform::FileSystem& files) {
  const platform::NameKind kind = files.KindOfName(kLabelsPath);
  if (kind == platform::NameKind::Missing) return false;
  if (kind != platform::NameKind::File) {
    throw LabelsRefusal(
        LabelIssue{LabelProblem::NotRegularFile, 0, files.DisplayForm(kLabelsPath)});
  }
  return true;
}

}  // namespace

LabelsRead ReadLabelsFile(platform::FileSystem& files) {
  try {
    if (!LabelsFileThere(files)) return {};
    std::unique_ptr<platform::FileStream> file = files.Open(kLabelsPath, platform::Access::Read);
    const std::uint64_t size = file->Size();
    // The size is tested before the buffer is allocated, so a huge file does not cost its size in
    // memory.
    if (size > kLabelsMax) throw LabelsRefusal(LabelIssue{LabelProblem::TooLarge, 0, {}});
    std::string text(static_cast<std::size_t>(size), '\0');
    file->ReadExact(text.data(), text.size());
    return ParseLabels(text);
  } catch (const LabelsRefusal& refusal) {
    // Refusals about the name or the size become ordinary issues; other exceptions, such as a
    // failed read, go on to the caller.
    LabelsRead read;
    read.skipped = refusal.Issues();
    return read;
  }
}

LabelSet LabelsToChange(platform::FileSystem& files) {
  LabelsRead read = ReadLabelsFile(files);
  // Writing replaces the whole file, so a line passed over here would be lost by the next write.
  if (!read.skipped.Empty()) throw LabelsRefusal(std::move(read.skipped));
  // The move is needed because a member of a local is returned, which would otherwise be copied.
  return std::move(read.labels);
}

void WriteLabelsFile(platform::FileSystem& files, const LabelSet& labels) {
  // Called for its refusal; the result is ignored, since a missing file is simply created.
  LabelsFileThere(files);
  // The text is complete before the working file is made, so a `TooLarge` refusal leaves nothing
  // behind.
  const std::string text = LabelsText(labels);
  const std::string path(kLabelsPath);
  platform::WorkingFile file = platform::WorkingFile::Beside(files, path, kPairWorkingPrefix);
  if (!file)
    throw platform::Failure("FileWriteError", "Unable to write " + files.DisplayForm(path));
  platform::NamingFullDisk(path, [&] { file->Write(text.data(), text.size()); });
  // Must follow the full write: until this step the labels file keeps its old content.
  if (!file.Publish(path)) throw platform::StreamWriteError();
}

}  // namespace bank
