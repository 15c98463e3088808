/// How drevbank names the run that holds the folder's writer lock: from the note that run
/// left in the lock file, which the engine reads as text to show and nothing more, else as
/// any file that another program holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bank/change.h"
#include "bank/writer_lock.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace drevbank {

/// "another drevbank run is changing this folder (drevbank apply long.txt, since
/// 12:03:10)"; with `still`, "is still changing".
std::string OtherRunText(const bank::WriterNote& holder, bool still = false);

/// What a wait of up to `seconds` for the file `shown` says as it begins: the run that holds
/// the folder's writer lock where `shown` is that lock and a note names the run, else that
/// the file is in use by another program.
std::string WaitingText(platform::FileSystem& files, const std::string& shown,
                        std::uint32_t seconds);

/// The engine's change of the folder for the run of `commandLine`, which holds the folder's
/// writer lock. Another run that still holds it when the wait ends raises a `FileBusy`
/// naming that run where its note does, else in the file system's words.
std::unique_ptr<bank::Change> ChangeFolder(platform::FileSystem& files,
                                           const std::string& commandLine);
/// `ChangeFolder` for a run of the command line, which says on standard error when taking
/// the lock finished a change of two files that an interrupted run had decided.
std::unique_ptr<bank::Change> ChangeFolder(platform::Platform& platform,
                                           const std::string& commandLine);

}  // namespace drevbank
