// drevbank history.
#include "bank/refusal.h"
#include "drevbank/commands.h"

namespace drevbank {

int History(const Request&, drevmark::Platform&, Output&) {
  throw drevmark::Refusal("'history' is not built yet");
}

}  // namespace drevbank
