/// Labels as a table of comma-separated values, the way spreadsheets read and write them:
/// a header row naming the columns `bank`, `lang`, `category`, `number` and `label` (in any
/// order and case; other columns are passed over; `lang` and `category` may be left out),
/// then a row per sound. The text is UTF-8, with or without a byte order mark; the separator
/// is a comma or a semicolon, whichever the header row holds first; rows end in LF or CR LF.
/// A field in double quotes may hold separators, line ends and quotes (written twice);
/// blanks around a field that is not quoted are passed over. The key's fields are read as
/// `FieldForm::Table` reads them; an empty label clears the sound's label, and a row whose
/// fields are all empty is passed over.
///
/// A table comes from anyone: it is read whole only when it is at most `kLabelsMax` bytes, and
/// every bad row is named at once, each with the line it begins on, by a `LabelsRefusal`.
/// `LabelsCsv` writes a table that `ParseLabelsCsv` reads back as the labels it was written
/// from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bank/sound_labels.h"

namespace bank {

/// One row of a table: the line it begins on, its key and its label (empty: none).
struct LabelRow {
  int line = 0;
  LabelKey key;
  std::string label;

  friend bool operator==(const LabelRow&, const LabelRow&) = default;
};

/// The rows of `text`, in its order; refused with every issue when any row is bad (a second
/// row for one sound with other words included; the same words again are passed over).
std::vector<LabelRow> ParseLabelsCsv(std::string_view text);

/// The issues of `rows` on `edition` (see `KeyOffEdition`), each naming its row's line.
LabelIssues RowsOffEdition(const Edition& edition, const std::vector<LabelRow>& rows);

/// Makes each row's label the label of its sound in `labels` (an empty one: no label).
void ApplyRows(LabelSet& labels, const std::vector<LabelRow>& rows);

/// `labels` as a table, separated by `separator` (',' or ';'): a byte order mark (which
/// spreadsheets need to read the text as UTF-8), the header row, a row per label in key
/// order, each ended by CR LF; a field is quoted where it must be.
std::string LabelsCsv(const LabelSet& labels, char separator = ',');

}  // namespace bank
