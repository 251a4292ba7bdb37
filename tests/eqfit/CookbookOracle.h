#pragma once

// The textbook peaking, shelving, high-pass and low-pass filters at 48 kHz, written out for the tests from
// the published formulas (and evaluated as H(e^jw) directly), apart from the product's code.

#include <cmath>
#include <complex>
#include <numbers>

namespace oracle {

struct Section {
  double b[3];
  double a[3];
};

inline double Db(const Section& s, double hz, double fs = 48000.0) {
  const std::complex<double> z = std::polar(1.0, 2.0 * std::numbers::pi * hz / fs);
  const std::complex<double> num = s.b[0] * z * z + s.b[1] * z + s.b[2];
  const std::complex<double> den = s.a[0] * z * z + s.a[1] * z + s.a[2];
  return 20.0 * std::log10(std::abs(num) / std::abs(den));
}

inline Section Peaking(double f0, double gainDb, double q, double fs = 48000.0) {
  const double A = std::pow(10.0, gainDb / 40.0);
  const double w0 = 2.0 * std::numbers::pi * f0 / fs;
  const double alpha = std::sin(w0) / (2.0 * q);
  return {{1.0 + alpha * A, -2.0 * std::cos(w0), 1.0 - alpha * A},
          {1.0 + alpha / A, -2.0 * std::cos(w0), 1.0 - alpha / A}};
}

inline Section HighPass(double f0, double q, double fs = 48000.0) {
  const double w0 = 2.0 * std::numbers::pi * f0 / fs;
  const double alpha = std::sin(w0) / (2.0 * q);
  const double c = std::cos(w0);
  return {{(1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0}, {1.0 + alpha, -2.0 * c, 1.0 - alpha}};
}

inline Section LowPass(double f0, double q, double fs = 48000.0) {
  const double w0 = 2.0 * std::numbers::pi * f0 / fs;
  const double alpha = std::sin(w0) / (2.0 * q);
  const double c = std::cos(w0);
  return {{(1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0}, {1.0 + alpha, -2.0 * c, 1.0 - alpha}};
}

// Shelves with Q; a shelf slope S (1: the steepest without a bump) is 1/Q = sqrt((A + 1/A)(1/S - 1) + 2).
inline Section Shelf(bool low, double f0, double gainDb, double q, double fs = 48000.0) {
  const double A = std::pow(10.0, gainDb / 40.0);
  const double w0 = 2.0 * std::numbers::pi * f0 / fs;
  const double alpha = std::sin(w0) / (2.0 * q);
  const double c = std::cos(w0);
  const double r = 2.0 * std::sqrt(A) * alpha;
  if (low)
    return {{A * ((A + 1) - (A - 1) * c + r), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - r)},
            {(A + 1) + (A - 1) * c + r, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - r}};
  return {{A * ((A + 1) + (A - 1) * c + r), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - r)},
          {(A + 1) - (A - 1) * c + r, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - r}};
}
inline double QOfShelfSlope(double gainDb, double s) {
  const double A = std::pow(10.0, gainDb / 40.0);
  return 1.0 / std::sqrt((A + 1.0 / A) * (1.0 / s - 1.0) + 2.0);
}

// Bandwidth in octaves to Q, from the definition of the band edges.
inline double QOfOctaves(double bw) {
  return 1.0 / (2.0 * std::sinh(std::log(2.0) / 2.0 * bw));
}

}  // namespace oracle
