// drevbank encode.
#include "bank/refusal.h"
#include "drevbank/commands.h"

namespace drevbank {

int Encode(const Request&, drevmark::Platform&, Output&) {
  throw drevmark::Refusal("'encode' is not built yet");
}

}  // namespace drevbank
