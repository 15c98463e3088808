#include "platform/interrupt.h"

#include <atomic>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace platform {

namespace {

// Set from a signal handler (POSIX) or the console's handler thread (Windows).
std::atomic<bool> noted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The watches that live (runs in one process, as tests make them), under `watching`.
std::mutex watching;
int watches = 0;

#ifdef _WIN32
BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // the system's way
  RequestInterrupt();
  return TRUE;
}
#else
struct sigaction before[2];
constexpr int kSignals[2] = {SIGINT, SIGTERM};

extern "C" void OnSignal(int) { RequestInterrupt(); }
#endif

}  // namespace

InterruptWatch::InterruptWatch() {
  const std::lock_guard<std::mutex> lock(watching);
  if (watches++ != 0) return;  // the first watch takes the handling, the last gives it back
  noted.store(false);
#ifdef _WIN32
  SetConsoleCtrlHandler(OnControl, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Calls under way go on (a read, a wait for a lock): the run itself decides where it stops.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &before[i]);
#endif
}

InterruptWatch::~InterruptWatch() {
  const std::lock_guard<std::mutex> lock(watching);
  if (--watches != 0) return;
#ifdef _WIN32
  SetConsoleCtrlHandler(OnControl, FALSE);
#else
  for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &before[i], nullptr);
#endif
  noted.store(false);
}

void RequestInterrupt() noexcept { noted.store(true); }

bool InterruptRequested() noexcept { return noted.load(); }

void StopIfInterrupted() {
  if (InterruptRequested()) throw Interrupted();
}

}  // namespace platform
