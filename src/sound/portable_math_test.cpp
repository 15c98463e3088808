// The portable exp, log, sin and cos agree with the C library's to a few units in the last
// place over the ranges the encoders and the resampler use, and give its special values.
#include "sound/portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using namespace sound;

/// How many doubles lie between `a` and `b` (both finite, of one sign).
std::uint64_t UlpsApart(double a, double b) {
  const double step =
      std::nextafter(std::fabs(a), std::numeric_limits<double>::infinity()) - std::fabs(a);
  return static_cast<std::uint64_t>(std::llround(std::fabs(a - b) / step));
}

TEST(PortableMath, AgreesWithTheCLibraryToAFewUnitsInTheLastPlace) {
  struct Range {
    const char* name;
    double (*ours)(double);
    double (*library)(double);
    double low, high;
    std::uint64_t ulps;  // allowed
    bool periodic;       // near a zero of sin or cos, an absolute 4e-16 instead
  };
  const Range ranges[] = {
      {"exp", PortableExp, [](double x) { return std::exp(x); }, -700, 700, 4, false},
      {"exp", PortableExp, [](double x) { return std::exp(x); }, -1, 1, 2, false},
      {"log", PortableLog, [](double x) { return std::log(x); }, 1e-300, 1e300, 3, false},
      {"log", PortableLog, [](double x) { return std::log(x); }, 0.5, 2, 3, false},
      {"sin", PortableSin, [](double x) { return std::sin(x); }, -200, 200, 4, true},
      {"cos", PortableCos, [](double x) { return std::cos(x); }, -200, 200, 4, true},
  };
  for (const Range& range : ranges) {
    SCOPED_TRACE(range.name);
    const bool geometric = range.low > 0 && range.high / range.low > 1e6;
    for (int i = 0; i <= 20000; ++i) {
      const double t = i / 20000.0;
      const double x =
          geometric
              ? std::exp(std::log(range.low) + (std::log(range.high) - std::log(range.low)) * t)
              : range.low + (range.high - range.low) * t;
      const double ours = range.ours(x), library = range.library(x);
      if (range.periodic && std::fabs(library) < 1e-3) {
        EXPECT_LE(std::fabs(ours - library), 4e-16) << x;
      } else {
        EXPECT_LE(UlpsApart(library, ours), range.ulps) << x << ": " << ours << " " << library;
      }
    }
  }
}

TEST(PortableMath, SpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(PortableExp(0), 1.0);
  EXPECT_EQ(PortableExp(800), inf);
  EXPECT_EQ(PortableExp(-800), 0.0);
  EXPECT_TRUE(std::isnan(PortableExp(std::nan(""))));
  EXPECT_EQ(PortableLog(1), 0.0);
  EXPECT_EQ(PortableLog(0), -inf);
  EXPECT_EQ(PortableLog(inf), inf);
  EXPECT_TRUE(std::isnan(PortableLog(-1)));
  EXPECT_EQ(PortableSin(0), 0.0);
  EXPECT_EQ(PortableCos(0), 1.0);
  EXPECT_TRUE(std::isnan(PortableSin(inf)));
  EXPECT_TRUE(std::isnan(PortableCos(std::nan(""))));
}

}  // namespace
