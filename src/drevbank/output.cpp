/*
 * Words a full disk by the file's display form, promising an untouched folder only when the caller
 * says so.
 */
#include "drevbank/output.h"

namespace drevbank {

std::string DiskFullText(const platform::DiskFull& full, const platform::FileSystem& files,
                         bool allOrNothing) {
  return platform::DiskFullSentence(files.DisplayForm(full.File())) +
         (allOrNothing ? "; nothing was changed" : "");
}

}  // namespace drevbank
