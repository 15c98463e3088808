// drevbank verify: every index of the folder checked, one line per finding.
#include "bank/bank_check.h"
#include "drevbank/bank_access.h"
#include "drevbank/commands.h"

namespace drevbank {

using namespace drevmark;

int Verify(const Request& request, Platform& platform, Output& out) {
  FileSystem& files = platform.files;
  const Edition& edition = RequireEdition(files);
  std::optional<BankRef> only;
  if (request.bank) only = BankRef{*request.bank, request.language};
  const std::vector<Finding> findings = CheckFolder(files, edition, only);
  std::size_t errors = 0;
  for (const Finding& f : findings) errors += f.severity == Severity::Error;
  if (request.json) {
    std::string json = "[";
    for (std::size_t i = 0; i < findings.size(); ++i) {
      const Finding& f = findings[i];
      json += (i ? "," : "") + std::string("{\"severity\":") +
              (f.severity == Severity::Error ? "\"error\"" : "\"warning\"") +
              ",\"kind\":" + JsonString(f.kind) + ",\"file\":" + JsonString(f.file) +
              ",\"detail\":" + JsonString(f.detail) + "}";
    }
    out.Line(json + "]");
  } else {
    for (const Finding& f : findings) {
      out.Line(std::string(f.severity == Severity::Error ? "error" : "warning") + " " + f.kind +
               " " + f.file + ": " + f.detail);
    }
    out.Line("NHL " + std::to_string(edition.version) + ": " + std::to_string(errors) +
             " errors, " + std::to_string(findings.size() - errors) + " warnings");
  }
  return errors > 0 ? kExitFailure : kExitSuccess;
}

}  // namespace drevbank
