// drevbank serve.
#include "bank/refusal.h"
#include "drevbank/commands.h"

namespace drevbank {

// Refuses every call before touching the platform or writing any output.
int Serve(const Request&, drevmark::Platform&, Output&) {
  throw drevmark::Refusal("'serve' is not built yet");
}

}  // namespace drevbank
