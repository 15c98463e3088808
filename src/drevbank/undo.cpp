// drevbank undo.
#include "bank/refusal.h"
#include "drevbank/commands.h"

namespace drevbank {

int Undo(const Request&, drevmark::Platform&, Output&) {
  throw drevmark::Refusal("'undo' is not built yet");
}

}  // namespace drevbank
