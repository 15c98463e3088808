// Ctrl+C while an interrupt watch lives: the process goes on, the interrupt is noted, and the
// next stop point raises it as a run stopped (exit code 130); when the watch ends the
// system's handling is back and the note is gone.
#include "platform/interrupt.h"

#include <gtest/gtest.h>

#include <csignal>

namespace platform {
namespace {

TEST(Interrupt, AWatchTurnsTheSignalIntoAStopAtTheNextStopPoint) {
#ifdef _WIN32
  GTEST_SKIP() << "the console's Ctrl+C cannot be sent to a test under Wine";
#else
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    {
      InterruptWatch watch;
      StopIfInterrupted();  // nothing noted yet: no stop
      ASSERT_EQ(std::raise(signal), 0);
      EXPECT_TRUE(InterruptRequested());
      try {
        StopIfInterrupted();
        ADD_FAILURE() << "did not stop";
      } catch (const Interrupted& stopped) {
        EXPECT_EQ(std::string(stopped.what()), "stopped: nothing was changed");
        EXPECT_EQ(ExitCode(stopped.Kind()), 130);
      }
    }
    EXPECT_FALSE(InterruptRequested());
    struct sigaction after {};
    sigaction(signal, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
  }
#endif
}

}  // namespace
}  // namespace platform
