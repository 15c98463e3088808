// Each function reduces its argument exactly, or in pieces whose products are exact (the
// constants' splits into high and low parts), then sums a Taylor series of fixed length by
// Horner's rule: a fixed sequence of correctly rounded operations, the same on every build.
#include "sound/portable_math.h"

#include <array>
#include <cmath>
#include <limits>

namespace sound {

namespace {

/// 1 / n! for n = 0 ... 18, each rounded once (n! is exact in a double up to 18!).
constexpr std::array<double, 19> kInverseFactorial = [] {
  std::array<double, 19> table{};
  double f = 1;
  for (int n = 0; n < 19; ++n) {
    if (n > 1) f *= n;
    table[n] = 1.0 / f;
  }
  return table;
}();
double InverseFactorial(int n) { return kInverseFactorial[n]; }

// ln 2 in two parts: the high part has few enough bits that k * kLn2Hi is exact for every
// exponent k a double can have.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kSqrtHalf = 0.70710678118654752440;
// pi / 2 in three parts of 33 bits each: k * part is exact for |k| below 2^20.
constexpr double kPio2Part1 = 1.57079632673412561417e+00;
constexpr double kPio2Part2 = 6.07710050630396597660e-11;
constexpr double kPio2Part3 = 2.02226624871116645580e-21;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;

/// sin r and cos r for |r| <= pi / 4: the series to r^17 and r^18, whose next terms are
/// below 1e-19.
double SinReduced(double r) {
  const double r2 = r * r;
  double p = InverseFactorial(17);
  for (int k = 7; k >= 0; --k) {
    const double c = InverseFactorial(2 * k + 1);
    p = p * r2 + (k % 2 == 0 ? c : -c);
  }
  return r * p;
}
double CosReduced(double r) {
  const double r2 = r * r;
  double p = -InverseFactorial(18);
  for (int k = 8; k >= 0; --k) {
    const double c = InverseFactorial(2 * k);
    p = p * r2 + (k % 2 == 0 ? c : -c);
  }
  return p;
}

/// `x` less the nearest multiple k of pi / 2, and k mod 4 (0 ... 3).
double ReduceQuarter(double x, int& quarter) {
  const double k = std::floor(x * kTwoOverPi + 0.5);
  const double r = ((x - k * kPio2Part1) - k * kPio2Part2) - k * kPio2Part3;
  const double four = k - 4 * std::floor(k / 4);  // exact: k is a whole number
  quarter = static_cast<int>(four);
  return r;
}

/// sin(r + quarter pi / 2) for |r| <= pi / 4.
double SinOfQuarters(double r, int quarter) {
  switch (quarter % 4) {
    case 0:
      return SinReduced(r);
    case 1:
      return CosReduced(r);
    case 2:
      return -SinReduced(r);
    default:
      return -CosReduced(r);
  }
}

}  // namespace

double PortableExp(double x) {
  if (std::isnan(x)) return x;
  if (x > 709.78) return std::numeric_limits<double>::infinity();
  if (x < -745.2) return 0.0;
  // x = k ln 2 + r with |r| <= ln 2 / 2 (about 0.347): the series to r^13, whose next term
  // is below 1e-17 of the result.
  const double k = std::floor(x * kInvLn2 + 0.5);
  const double r = (x - k * kLn2Hi) - k * kLn2Lo;
  double p = InverseFactorial(13);
  for (int n = 12; n >= 0; --n) p = p * r + InverseFactorial(n);
  return std::ldexp(p, static_cast<int>(k));
}

double PortableLog(double x) {
  if (std::isnan(x) || x < 0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return -std::numeric_limits<double>::infinity();
  if (std::isinf(x)) return x;
  // x = m 2^e with m in [sqrt(1/2), sqrt(2)); log m = 2 atanh s with s = (m - 1) / (m + 1),
  // |s| <= 0.172: the series to s^23.
  int e = 0;
  double m = std::frexp(x, &e);
  if (m < kSqrtHalf) {
    m *= 2;
    --e;
  }
  const double s = (m - 1) / (m + 1);  // m - 1 is exact
  const double s2 = s * s;
  double p = 1.0 / 23;
  for (int n = 21; n >= 1; n -= 2) p = p * s2 + 1.0 / n;
  const double logM = 2 * s * p;
  return e * kLn2Hi + (e * kLn2Lo + logM);
}

double PortableSin(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  int quarter = 0;
  const double r = ReduceQuarter(x, quarter);
  return SinOfQuarters(r, quarter);
}

double PortableCos(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  int quarter = 0;
  const double r = ReduceQuarter(x, quarter);
  return SinOfQuarters(r, quarter + 1);  // cos x = sin(x + pi / 2)
}

}  // namespace sound
