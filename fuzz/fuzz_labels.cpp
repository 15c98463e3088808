// The labels file's reader and the table reader on any bytes. As a labels file: labels that
// the writer writes and the reader reads back as they were, with nothing passed over. As a
// table: a refusal, or rows whose labels, written as a table, read back as the same labels.
#include "bank/labels_csv.h"
#include "bank/sound_labels.h"
#include "fuzz_input.h"

using namespace bank;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const LabelsRead read = ParseLabels(text);
  const LabelsRead again = ParseLabels(LabelsText(read.labels));
  FUZZ_REQUIRE(again.skipped.Empty());
  FUZZ_REQUIRE(again.labels == read.labels);
  try {
    LabelSet labels;
    ApplyRows(labels, ParseLabelsCsv(text));
    for (char separator : {',', ';'}) {
      LabelSet back;
      ApplyRows(back, ParseLabelsCsv(LabelsCsv(labels, separator)));
      FUZZ_REQUIRE(back == labels);
    }
  } catch (const LabelsRefusal&) {
  }
  return 0;
}
