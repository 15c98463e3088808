/*
 * Reads a table of sound labels from CSV text and writes one back. `ParseLabelsCsv` picks the
 * separator from the header row, `RecordReader` splits the text into records, `ReadHeader` maps
 * columns to positions and `ReadRow` turns each later record into a key and label. Problems in
 * data rows are gathered and thrown together, so a caller gets either all the rows or a refusal.
 * `RowsOffEdition` and `ApplyRows` then work on the parsed rows, and `LabelsCsv` writes what the
 * reader takes back.
 */
#include "bank/labels_csv.h"

#include <array>
#include <map>
#include <optional>

#include "platform/utf8_text.h"

namespace bank {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t";

/// The table's columns, in the order the writer writes them.
enum Column { kBank, kLanguage, kCategory, kNumber, kLabel, kColumnCount };
constexpr std::array<std::string_view, kColumnCount> kColumnNames = {"bank", "lang", "category",
                                                                     "number", "label"};

struct Field {
  std::string text;
  bool quoted = false;
};

/// One row as the text gives it: the line it begins on, its fields, and what is wrong with
/// how it is written, if anything.
struct Record {
  int line = 0;
  std::vector<Field> fields;
  std::optional<LabelIssue> issue;

  // A row of separators alone, such as ";;;;", is blank too, so empty lines left by a spreadsheet
  // are passed over.
  bool Blank() const {
    for (const Field& field : fields) {
      if (!field.text.empty()) return false;
    }
    return true;
  }
};

std::string_view Trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

// Only `written` is trimmed and lowered, so `name` must be given in lower case.
bool SameName(std::string_view written, std::string_view name) {
  written = Trimmed(written);
  if (written.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = written[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != name[i]) return false;
  }
  return true;
}

/// The separator of the table whose text begins with `text`: the first comma or semicolon of
/// its header row (its first line that is not blank) outside quotes; a comma when there is
/// neither.
char SeparatorOf(std::string_view text) {
  bool quoted = false;
  bool written = false;
  for (char c : text) {
    // A doubled quote flips this twice and leaves it as it was, so a separator inside a quoted
    // column name is not taken.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == ',' || c == ';') return c;
    if (c == '\n' && written) break;
    // Line ends before any other character do not count as the header, so leading blank lines are
    // skipped.
    written = written || (kBlanks.find(c) == std::string_view::npos && c != '\r' && c != '\n');
  }
  return ',';
}

/// Reads a table's text a row at a time.
class RecordReader {
 public:
  RecordReader(std::string_view text, char separator) : text_(text), separator_(separator) {}

  /// The next row; false at the end of the text.
  bool Next(Record& record) {
    // A line end that closes the text therefore gives no extra empty row.
    if (at_ >= text_.size()) return false;
    record = Record{line_, {}, std::nullopt};
    while (true) {
      record.fields.push_back(ReadField(record));
      if (at_ >= text_.size()) return true;
      const char c = text_[at_++];
      if (c == '\n') {
        ++line_;
        return true;
      }
      // Otherwise the separator: another field follows, an empty one at the text's end.
      if (at_ >= text_.size()) {
        record.fields.emplace_back();
        return true;
      }
    }
  }

 private:
  // A CR counts only before LF or at the end of the text; elsewhere it is part of the field.
  bool AtLineEnd() const {
    return at_ < text_.size() &&
           (text_[at_] == '\n' ||
            (text_[at_] == '\r' && (at_ + 1 == text_.size() || text_[at_ + 1] == '\n')));
  }

  void SkipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }

  /// A field, up to the separator or line end that ends it (left for the caller; a CR of a
  /// CR LF is passed over).
  Field ReadField(Record& record) {
    Field field;
    SkipBlanks();
    if (at_ < text_.size() && text_[at_] == '"') {
      field.quoted = true;
      ReadQuoted(field.text, record);
      SkipBlanks();
      if (at_ < text_.size() && text_[at_] != separator_ && !AtLineEnd()) {
        // The stray text is skipped up to the next separator, so the fields after it keep their
        // columns. Only the first issue of a record is kept.
        if (!record.issue) record.issue = LabelIssue{LabelProblem::AfterQuote, line_, {}};
        while (at_ < text_.size() && text_[at_] != separator_ && text_[at_] != '\n') ++at_;
      }
    } else {
      const std::size_t begin = at_;
      while (at_ < text_.size() && text_[at_] != separator_ && text_[at_] != '\n') ++at_;
      std::string_view written = text_.substr(begin, at_ - begin);
      // The CR goes before trimming because it is not one of `kBlanks`: "goal \r\n" would
      // otherwise keep its blank and CR.
      if (written.ends_with('\r') && (at_ == text_.size() || text_[at_] == '\n')) {
        written.remove_suffix(1);
      }
      field.text = std::string(Trimmed(written));
      return field;
    }
    // Steps onto the LF, since `Next` takes any character other than LF for a separator.
    if (AtLineEnd() && text_[at_] == '\r') ++at_;
    return field;
  }

  /// The text of a quoted field, from its opening quote to its closing one; a CR LF in it is
  /// read as a line end.
  void ReadQuoted(std::string& text, Record& record) {
    // `line_` moves on with each line end inside the quotes, while an unclosed quote is reported
    // where it opened.
    const int opened = line_;
    ++at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
          text += '"';
          at_ += 2;
          continue;
        }
        ++at_;
        return;
      }
      // Skips the CR so that the LF after it is the character counted and stored below.
      if (c == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') ++at_;
      if (text_[at_] == '\n') ++line_;
      text += text_[at_++];
    }
    // An unclosed quote has taken in the rest of the text, so this is the last record.
    if (!record.issue) record.issue = LabelIssue{LabelProblem::UnclosedQuote, opened, {}};
  }

  // A view: the text must outlive the reader.
  std::string_view text_;
  char separator_;
  std::size_t at_ = 0;
  int line_ = 1;
};

std::string Shown(std::string_view field) { return platform::ShownText(field, 40); }

/// The header row: where each column is, and how many fields it has.
struct Header {
  std::array<std::optional<std::size_t>, kColumnCount> where;
  std::size_t width = 0;
};

/// The header row `header`; refused with every issue of it.
Header ReadHeader(const Record& header) {
  if (header.issue) throw LabelsRefusal(*header.issue);
  LabelIssues issues;
  std::array<std::optional<std::size_t>, kColumnCount> where;
  for (std::size_t at = 0; at < header.fields.size(); ++at) {
    for (int column = 0; column < kColumnCount; ++column) {
      // A column of another name is passed over, so a table may carry extra columns such as notes.
      if (!SameName(header.fields[at].text, kColumnNames[column])) continue;
      if (where[column]) {
        issues.Add({LabelProblem::RepeatedColumn, header.line, std::string(kColumnNames[column])});
      }
      where[column] = at;
    }
  }
  // The language and category columns may be missing; their cells then stay empty and `ReadKey`
  // judges them.
  for (Column column : {kBank, kNumber, kLabel}) {
    if (!where[column]) {
      issues.Add({LabelProblem::MissingColumn, header.line, std::string(kColumnNames[column])});
    }
  }
  if (!issues.Empty()) throw LabelsRefusal(std::move(issues));
  return {where, header.fields.size()};
}

/// The row `record` gives, or its issue.
std::optional<LabelIssue> ReadRow(const Record& record, const Header& header, LabelRow& row) {
  if (record.issue) return record.issue;
  // Cells stay empty for a missing column or a short row. They are views into `record` and hold
  // only while it is unchanged.
  std::array<std::string_view, kColumnCount> cell;
  for (std::size_t at = 0; at < record.fields.size(); ++at) {
    for (int column = 0; column < kColumnCount; ++column) {
      if (header.where[column] == at) cell[column] = record.fields[at].text;
    }
    // Empty fields beyond the header's width are allowed, so trailing separators do no harm.
    if (at >= header.width && !record.fields[at].text.empty()) {
      return LabelIssue{LabelProblem::ExtraField, record.line, Shown(record.fields[at].text)};
    }
  }
  row.line = record.line;
  if (std::optional<LabelIssue> issue =
          ReadKey({cell[kBank], cell[kLanguage], cell[kCategory], cell[kNumber]}, FieldForm::Table,
                  row.key)) {
    issue->line = record.line;
    return issue;
  }
  row.label = std::string(cell[kLabel]);
  const std::optional<LabelProblem> fault = LabelFault(row.label);
  // An empty label is a valid row that asks for the label to be removed. Clearing the text gives
  // `ApplyRows` the one form it tests for.
  if (fault == LabelProblem::EmptyLabel) {
    row.label.clear();
  } else if (fault) {
    return LabelIssue{*fault, record.line, Shown(row.label)};
  }
  return std::nullopt;
}

// Blanks at either end need quotes because `ReadField` trims an unquoted field. The other
// separator needs none: with ';' in use, "a,b" is written as it is.
bool MustQuote(std::string_view field, char separator) {
  return field.find_first_of(std::string{separator, '"', '\n', '\r'}) != std::string_view::npos ||
         (!field.empty() && (kBlanks.find(field.front()) != std::string_view::npos ||
                             kBlanks.find(field.back()) != std::string_view::npos));
}

void AddField(std::string& text, std::string_view field, char separator) {
  if (!MustQuote(field, separator)) {
    text += field;
    return;
  }
  text += '"';
  for (char c : field) {
    // Doubled as `ReadQuoted` expects: say "hi" becomes "say ""hi""".
    if (c == '"') text += '"';
    text += c;
  }
  text += '"';
}

}  // namespace

std::vector<LabelRow> ParseLabelsCsv(std::string_view text) {
  if (text.size() > kLabelsMax) throw LabelsRefusal(LabelIssue{LabelProblem::TooLarge, 0, {}});
  // Left in place, the mark would become part of the first column's name, which would then not be
  // recognised.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  RecordReader reader(text, SeparatorOf(text));
  Record record;
  // Blank rows before the header are skipped, but one with an issue is taken as the header so that
  // `ReadHeader` refuses it.
  bool headed = false;
  while (!headed && reader.Next(record)) headed = !record.Blank() || record.issue;
  if (!headed) throw LabelsRefusal(LabelIssue{LabelProblem::NoHeader, 0, {}});
  const Header header = ReadHeader(record);

  std::vector<LabelRow> rows;
  // Holds positions in `rows`, which stay right when the vector grows and moves its elements.
  std::map<LabelKey, std::size_t> rowOf;
  LabelIssues issues;
  while (reader.Next(record)) {
    if (record.Blank() && !record.issue) continue;
    LabelRow row;
    if (std::optional<LabelIssue> issue = ReadRow(record, header, row)) {
      issues.Add(std::move(*issue));
      continue;
    }
    auto [first, added] = rowOf.emplace(row.key, rows.size());
    if (!added) {
      const LabelRow& earlier = rows[first->second];
      // A repeated key with the same label is dropped silently. With another label it is an issue
      // that names the earlier line, since neither row can be preferred.
      if (earlier.label != row.label) {
        issues.Add({LabelProblem::RepeatedKey, row.line, std::to_string(earlier.line)});
      }
      continue;
    }
    rows.push_back(std::move(row));
  }
  if (!issues.Empty()) throw LabelsRefusal(std::move(issues));
  return rows;
}

LabelIssues RowsOffEdition(const Edition& edition, const std::vector<LabelRow>& rows) {
  LabelIssues issues;
  for (const LabelRow& row : rows) {
    if (std::optional<LabelProblem> problem = KeyOffEdition(edition, row.key)) {
      // The detail shown is the language letter or the category number, whichever the problem is
      // about.
      issues.Add({*problem, row.line,
                  *problem == LabelProblem::LanguageNotOnEdition
                      ? std::string(1, row.key.language)
                      : std::to_string(row.key.category)});
    }
  }
  return issues;
}

// Labels whose keys are not in `rows` stay as they are.
void ApplyRows(LabelSet& labels, const std::vector<LabelRow>& rows) {
  for (const LabelRow& row : rows) {
    if (row.label.empty()) {
      labels.Clear(row.key);
    } else {
      labels.Set(row.key, row.label);
    }
  }
}

std::string LabelsCsv(const LabelSet& labels, char separator) {
  std::string text(kByteOrderMark);
  for (int column = 0; column < kColumnCount; ++column) {
    if (column > 0) text += separator;
    text += kColumnNames[column];
  }
  text += "\r\n";
  for (const auto& [key, label] : labels) {
    text += LabelBankWord(key.bank);
    text += separator;
    // Key language 0 stands for none and gives an empty field, not a NUL byte in the text.
    if (key.language != 0) text += key.language;
    text += separator + std::to_string(key.category) + separator + std::to_string(key.number) +
            separator;
    // A line end inside a label is kept as it is within quotes, while rows end in CR LF.
    AddField(text, label, separator);
    text += "\r\n";
  }
  return text;
}

}  // namespace bank
