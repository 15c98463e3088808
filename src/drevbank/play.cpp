// drevbank play.
#include "bank/refusal.h"
#include "drevbank/commands.h"

namespace drevbank {

int Play(const Request&, drevmark::Platform&, Output&) {
  throw drevmark::Refusal("'play' is not built yet");
}

}  // namespace drevbank
