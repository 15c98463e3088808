// drevbank info.
#include "bank/refusal.h"
#include "drevbank/commands.h"

namespace drevbank {

int Info(const Request&, drevmark::Platform&, Output&) {
  throw drevmark::Refusal("'info' is not built yet");
}

}  // namespace drevbank
