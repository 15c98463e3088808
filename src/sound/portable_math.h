/// exp, log, sin and cos made of + - * / alone (with the exact `floor`, `frexp` and `ldexp`),
/// for the encoders' decisions and the resampler's kernel. The C library's own are not correctly
/// rounded, and glibc's and MinGW's differ in the last bit on some arguments; a last-bit difference
/// in a value an encoder compares changes the bytes it writes from there on. These give the same
/// bits on every build that keeps the sound library's float rules (SSE arithmetic, no fused
/// multiply-add, no fast-math), within a few units in the last place of the true value.
#pragma once

namespace sound {

/// e to the `x`; 0 below about -745, infinity above about 709.8.
double PortableExp(double x);
/// The natural logarithm of `x` > 0 (of 0: minus infinity; below 0: a NaN).
double PortableLog(double x);
/// The sine and cosine of `x` radians, for |x| up to about 1e5 (the range the encoders and
/// the resampler use; beyond it the reduction loses precision but stays deterministic).
double PortableSin(double x);
double PortableCos(double x);

}  // namespace sound
