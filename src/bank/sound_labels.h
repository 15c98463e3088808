/// Labels: a modder's words for what a sound says ("Sélänne scores"), kept apart from the
/// banks in the game folder's file `drevbank.labels`, keyed by bank, language, category and
/// number. The file is UTF-8 text, LF line ends (CR LF read too), read whole and written
/// whole beside its name, then made current by one rename:
///
///     drevbank labels 1
///     pbp e 1 5 Goal!
///     pbp g 3 803 Tor für Sélänne
///     rink - 5 12 Crowd: "oh!"
///
/// The head line, then one label a line: the bank ("pbp" or "rink"), the play-by-play
/// language letter ("e", "g"; "-" for rink speech, which has none), the category (0 … 255)
/// and the number (0 … 65535) in decimal, each followed by one space, then the label to the
/// line's end, in which "\\" stands for a backslash and "\n" for a line end. Empty lines
/// (and an empty file) are passed over; the writer writes the labels in key order, in a
/// working file whose name begins with "~pc", which the next holder of the writer lock
/// removes if a run was stopped before its rename.
///
/// A label is UTF-8 text of at most `kLabelMax` bytes, not blank, without control characters
/// other than tab and line feed. The file comes with the game folder, so from anyone: it is
/// read only when it is a regular file of at most `kLabelsMax` bytes, and each line that is
/// not a label as above is passed over with a `LabelIssue` naming the line and the problem
/// (a second label for one key included: the first stays). Reading never refuses the
/// content; a change of the labels does, while any line is passed over, so that no line a
/// modder wrote is dropped by a rewrite. Nothing in the file is a path.
///
/// The labels follow the sounds: a rename moves a label to the new number and category, a
/// delete takes it away, and an undo puts back a bank's labels as they were at a state. Who
/// writes the file holds the folder's writer lock, as for every other file of the folder.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/game_folder.h"
#include "bank/refusal.h"
#include "platform/file_system.h"

namespace bank {

/// The labels file's name in the game folder.
inline constexpr std::string_view kLabelsPath = "drevbank.labels";
/// The first line of the labels file, naming its format.
inline constexpr std::string_view kLabelsHead = "drevbank labels 1";
/// The largest labels file read or written, in bytes (and the largest table of labels read).
inline constexpr std::size_t kLabelsMax = std::size_t{16} << 20;
/// The longest label, in bytes of UTF-8.
inline constexpr std::size_t kLabelMax = 1000;

/// The sound a label belongs to. `language` is the play-by-play language letter in lower
/// case ('e' on editions with one language) and 0 for rink speech.
struct LabelKey {
  BankKind bank = BankKind::PlayByPlay;
  char language = 'e';
  std::uint8_t category = 0;
  std::uint16_t number = 0;

  friend auto operator<=>(const LabelKey&, const LabelKey&) = default;
};

/// The key of sound `number` in `category` of `bank` (its language letter in either case).
LabelKey KeyOf(const BankRef& bank, std::uint8_t category, std::uint16_t number);

enum class LabelProblem {
  TooLarge,              // a file or table over `kLabelsMax` bytes
  NotRegularFile,        // the labels file's name is a folder, a link or a device
  NotUtf8,               // bytes that are not well-formed UTF-8
  NoHead,                // the labels file does not begin with its head line
  UnknownVersion,        // a head line of a later format (`detail`: the line)
  MissingField,          // a line without its four key fields and a label
  BadBank,               // a bank that is neither "pbp" nor "rink" (`detail`: the field)
  BadLanguage,           // a language that is not "e" or "g" (rink speech: none)
  BadCategory,           // a category that is not a number from 0 to 255
  BadNumber,             // a sound number that is not a number from 0 to 65535
  EmptyLabel,            // a label that is empty or blank
  LabelTooLong,          // a label over `kLabelMax` bytes
  ControlCharacter,      // a control character other than tab and line feed in a label
  BadEscape,             // a backslash not followed by "\" or "n" in the labels file
  RepeatedKey,           // a second label for one sound (`detail`: the first one's line)
  NoHeader,              // a table without its header row
  MissingColumn,         // a column the table must have (`detail`: its name)
  RepeatedColumn,        // a column named twice (`detail`: its name)
  UnclosedQuote,         // a quoted field that the text ends inside
  AfterQuote,            // text between a field's closing quote and the next separator
  ExtraField,            // a row with more fields than the header names
  LanguageNotOnEdition,  // a play-by-play language that the installed edition lacks
  CategoryNotOnEdition,  // a play-by-play category that the installed edition lacks
};

/// A short neutral description of `problem`.
std::string_view LabelProblemText(LabelProblem problem);

/// One problem of a text of labels: the line it is on (counted from 1; 0 for the whole text),
/// and what the problem is about where there is something to show (a field's text, made fit
/// to show, a column's name or a line number).
struct LabelIssue {
  LabelProblem problem = LabelProblem::MissingField;
  int line = 0;
  std::string detail;

  friend bool operator==(const LabelIssue&, const LabelIssue&) = default;
};

/// The most issues a text's reading names one by one; past them it counts them.
inline constexpr std::size_t kIssuesListed = 200;

/// The issues a text's reading found: the first `kIssuesListed`, in the order of their lines,
/// and how many more there are.
struct LabelIssues {
  std::vector<LabelIssue> listed;
  std::size_t unlisted = 0;

  void Add(LabelIssue issue);
  bool Empty() const { return listed.empty(); }
  std::size_t Count() const { return listed.size() + unlisted; }
};

/// A refusal that names every issue found (the listed ones): nothing was changed.
class LabelsRefusal : public Refusal {
 public:
  explicit LabelsRefusal(LabelIssues issues);
  explicit LabelsRefusal(LabelIssue issue);
  const LabelIssues& Issues() const { return issues_; }

 private:
  LabelIssues issues_;
};

/// What is wrong with `label` as a label, if anything.
std::optional<LabelProblem> LabelFault(std::string_view label);

/// The labels of a game folder, in key order.
class LabelSet {
 public:
  using Map = std::map<LabelKey, std::string>;

  /// The label of `key`; null when it has none.
  const std::string* Find(const LabelKey& key) const;
  /// Gives `key` the label `label`, refused (`LabelsRefusal`) when it is not one.
  void Set(const LabelKey& key, std::string label);
  /// Takes the label of `key` away; whether it had one. A sound's delete follows this way.
  bool Clear(const LabelKey& key);
  /// Follows a rename of the sound `from` to `to` (its new number and category): `to` takes
  /// `from`'s label, or loses the one it had when `from` had none, and `from` has none.
  void FollowRename(const LabelKey& from, const LabelKey& to);
  /// Makes the labels of `bank` those `state` has for it (the labels as they were at a state
  /// of the history); the other banks' labels stay.
  void ReplaceBank(const BankRef& bank, const LabelSet& state);

  std::size_t Size() const { return labels_.size(); }
  bool Empty() const { return labels_.empty(); }
  const Map& All() const { return labels_; }
  Map::const_iterator begin() const { return labels_.begin(); }
  Map::const_iterator end() const { return labels_.end(); }

  friend bool operator==(const LabelSet&, const LabelSet&) = default;

 private:
  Map labels_;
};

/// The sounds whose labels differ between two sets, each in key order.
struct LabelDifference {
  std::vector<LabelKey> added;    // labelled in `after` only
  std::vector<LabelKey> changed;  // labelled in both, with other words
  std::vector<LabelKey> removed;  // labelled in `before` only
  bool Empty() const { return added.empty() && changed.empty() && removed.empty(); }
};
LabelDifference CompareLabels(const LabelSet& before, const LabelSet& after);

/// A text of labels read: the labels, and each line passed over with its problem.
struct LabelsRead {
  LabelSet labels;
  LabelIssues skipped;
};

/// The labels in `text`, the content of a labels file.
LabelsRead ParseLabels(std::string_view text);
/// The labels file's content for `labels`; `ParseLabels` reads it back as it was. Refused
/// (`LabelProblem::TooLarge`) past `kLabelsMax` bytes.
std::string LabelsText(const LabelSet& labels);

/// The labels file of the game folder `files`: no labels when there is none; when its name
/// is no regular file or it is too large, no labels and that issue. A file that cannot be
/// read is a failure.
LabelsRead ReadLabelsFile(platform::FileSystem& files);
/// The labels file's labels, to be changed and written back: refused with every issue when
/// `ReadLabelsFile` passes anything over.
LabelSet LabelsToChange(platform::FileSystem& files);
/// Makes `labels` the labels file's content: the text is written whole beside it and then
/// given its name with one rename, so the file is the old one or the new one, never part of
/// either. Refused when the name is no regular file or the text too large.
void WriteLabelsFile(platform::FileSystem& files, const LabelSet& labels);

/// The words the labels file and tables use for a bank, "pbp" or "rink".
std::string_view LabelBankWord(BankKind bank);

/// A key's four fields as a line of the labels file or a row of a table gives them.
struct KeyFields {
  std::string_view bank;
  std::string_view language;
  std::string_view category;
  std::string_view number;
};
/// Where the fields come from. The labels file holds them as its writer writes them, in any
/// case. A table (a spreadsheet's) may also name a bank in full ("play-by-play",
/// "rink-speech"), leave the language empty (the bank's first; rink speech also takes "e")
/// and the category empty (the one a number goes to by default: 1 or 3 in play-by-play, by
/// the number, and 5 in rink speech).
enum class FieldForm { File, Table };
/// The key the fields give; else the issue of the first field that is not one (its line
/// left for the caller).
std::optional<LabelIssue> ReadKey(const KeyFields& fields, FieldForm form, LabelKey& key);

/// The problem of `key` on `edition`, if any: a play-by-play language or category that it
/// lacks.
std::optional<LabelProblem> KeyOffEdition(const Edition& edition, const LabelKey& key);

}  // namespace bank
