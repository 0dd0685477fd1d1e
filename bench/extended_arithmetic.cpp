// Figures for the extended format of our own: nanoseconds per operation against the machine's
// long double (on the x86 the same 80-bit format, in hardware), for the arithmetic, the floor,
// the store, and the scaling steps of the number reader and printer; then the reader's and the
// printer's whole calls as the game makes them. Each figure is the median of several timed
// runs over a few thousand operands typical of the game.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "console/parse_number.h"
#include "console/power_of_ten.h"
#include "console/real.h"
#include "console/text_screen.h"
#include "native/long_double_reference.h"
#include "support/figures.h"

namespace {

using console::Extended;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kOperands = 4096;
constexpr int kRuns = 7;
constexpr auto kRunLength = std::chrono::milliseconds(60);
constexpr std::string_view kGoal = "far below a player's notice (1 ms)";

// Each pass's results end up here, so the compiler cannot drop the work.
volatile std::uint64_t gSink = 0;

std::uint64_t bitsOf(Extended x) {
  return x.significand() ^ x.signAndExponent();
}
std::uint64_t bitsOf(float x) {
  return static_cast<std::uint64_t>(x * 1024);
}
std::uint64_t bitsOf(std::uint64_t x) {
  return x;
}
std::uint64_t bitsOf(const std::string& x) {
  return x.size() + static_cast<unsigned char>(x[1]);
}

// One pass over the operands, the results folded together: long double results in a long
// double sum (taking their bits apart would cost more than the operation), others by their
// bits.
template <typename Operation>
std::uint64_t onePass(Operation& operation) {
  using Result = decltype(operation(std::size_t{0}));
  if constexpr (std::is_same_v<Result, long double>) {
    long double folded = 0;
    for (std::size_t i = 0; i < kOperands; ++i) folded += operation(i);
    return folded != 0;
  } else {
    std::uint64_t folded = 0;
    for (std::size_t i = 0; i < kOperands; ++i) folded += bitsOf(operation(i));
    return folded;
  }
}

// Nanoseconds per call of `operation` on operand i (0 <= i < kOperands): the median of kRuns
// runs, each of whole passes over the operands for about kRunLength.
template <typename Operation>
double nanosecondsPerCall(Operation operation) {
  std::size_t passes = 1;
  for (;;) {  // enough passes for one run
    const auto start = Clock::now();
    for (std::size_t pass = 0; pass < passes; ++pass) {
      gSink = gSink + onePass(operation);
    }
    if (Clock::now() - start >= kRunLength / 4) break;
    passes *= 2;
  }
  passes *= 4;
  std::vector<double> runs;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    for (std::size_t pass = 0; pass < passes; ++pass) {
      gSink = gSink + onePass(operation);
    }
    const std::chrono::duration<double, std::nano> spent = Clock::now() - start;
    runs.push_back(spent.count() / static_cast<double>(passes * kOperands));
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

std::string nanos(double value) {
  char text[32];
  std::snprintf(text, sizeof text, value < 10 ? "%.2f ns" : "%.1f ns", value);
  return text;
}

// One row: our type's figure against long double's.
void printComparison(const std::string& what, double ours, double hardware) {
  const std::string versus =
      reference::kHardwareExtended ? "long double (x87)" : "long double (not the 80-bit format)";
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.1f", ours / hardware);
  bench::printFigure("Extended " + what + ": ours / " + versus,
                     nanos(ours) + " / " + nanos(hardware) + " (x" + ratio + ")", kGoal);
}

// The operands, of the sizes the game meets: values from 0.001 to 100000 with all 64 bits of
// the significand in use and their long double twins, whole numbers of up to 12 digits with
// powers of ten from 10^-25 to 10^25 for the reader, floats with the power of ten that brings
// them to 18 digits for the printer, typed answers.
struct Operands {
  std::vector<Extended> a, b;
  std::vector<long double> hardwareA, hardwareB;
  std::vector<int> scales;
  std::vector<std::uint64_t> whole;
  std::vector<float> singles;
  std::vector<int> printShifts;
  std::vector<std::string> answers;
};

Operands makeOperands() {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> value(0.001, 100'000.0);
  std::uniform_int_distribution<int> scale(-25, 25);
  std::uniform_int_distribution<std::uint64_t> digits(1, 999'999'999'999);
  std::uniform_int_distribution<int> answer(0, 9999);
  Operands operands;
  for (std::size_t i = 0; i < kOperands; ++i) {
    const double x = value(random), y = value(random);
    operands.a.push_back(Extended{x} / Extended{3});  // all 64 bits in use
    operands.b.push_back(Extended{y} / Extended{7});
    operands.hardwareA.push_back(reference::toHardware(operands.a.back()));
    operands.hardwareB.push_back(reference::toHardware(operands.b.back()));
    operands.scales.push_back(scale(random));
    operands.whole.push_back(digits(random));
    operands.singles.push_back(static_cast<float>(x / 7));
    operands.printShifts.push_back(17 - static_cast<int>(std::floor(std::log10(x / 7))));
    operands.answers.push_back(std::to_string(answer(random)));
  }
  return operands;
}

// The number reader's scaling: a whole number of up to 18 digits times or over 10^n.
template <typename Number, typename PowerOfTen>
Number scaled(std::uint64_t whole, int scale, PowerOfTen powerOfTen) {
  const Number value = static_cast<Number>(whole);
  return scale >= 0 ? value * powerOfTen(scale) : value / powerOfTen(-scale);
}

// The printer's scaling: a float's magnitude times or over 10^n, to the nearest whole number.
template <typename Number, typename PowerOfTen, typename Nearest>
std::uint64_t eighteenDigits(float single, int shift, PowerOfTen powerOfTen, Nearest nearest) {
  const Number magnitude = static_cast<Number>(std::fabs(single));
  const Number value = shift >= 0 ? magnitude * powerOfTen(shift) : magnitude / powerOfTen(-shift);
  return static_cast<std::uint64_t>(nearest(value));
}

// The store as it was with long double: a NaN and the overflow refused, then the rounding.
float hardwareStore(long double value) {
  if (std::isnan(value) || std::fabs(value) >= reference::kStoreLimit) return 0;
  return static_cast<float>(value);
}

}  // namespace

int main() {
  const Operands o = makeOperands();
  const auto& a = o.a;
  const auto& b = o.b;
  const auto& x = o.hardwareA;
  const auto& y = o.hardwareB;
  const auto timed = [](auto operation) { return nanosecondsPerCall(operation); };
  console::PendingError pending;

  printComparison("sum", timed([&](std::size_t i) { return a[i] + b[i]; }),
                  timed([&](std::size_t i) { return x[i] + y[i]; }));
  printComparison("product", timed([&](std::size_t i) { return a[i] * b[i]; }),
                  timed([&](std::size_t i) { return x[i] * y[i]; }));
  printComparison("quotient", timed([&](std::size_t i) { return a[i] / b[i]; }),
                  timed([&](std::size_t i) { return x[i] / y[i]; }));
  printComparison("floorOf", timed([&](std::size_t i) { return console::floorOf(a[i]); }),
                  timed([&](std::size_t i) { return std::floor(x[i]); }));
  printComparison("store to a float variable",
                  timed([&](std::size_t i) { return console::storeReal(a[i], pending); }),
                  timed([&](std::size_t i) { return hardwareStore(x[i]); }));
  printComparison("number reader's scaling (whole number x or / 10^n)", timed([&](std::size_t i) {
                    return scaled<Extended>(o.whole[i], o.scales[i], console::powerOfTen);
                  }),
                  timed([&](std::size_t i) {
                    return scaled<long double>(o.whole[i], o.scales[i], reference::powerOfTen);
                  }));
  printComparison(
      "number printer's scaling (to 18 digits)", timed([&](std::size_t i) {
        return eighteenDigits<Extended>(
            o.singles[i], o.printShifts[i], console::powerOfTen,
            [](Extended v) { return console::roundToIntegral(v, console::Rounding::nearestEven); });
      }),
      timed([&](std::size_t i) {
        return eighteenDigits<long double>(o.singles[i], o.printShifts[i], reference::powerOfTen,
                                           [](long double v) { return std::nearbyint(v); });
      }));

  bench::printFigure(
      "parseNumber of a typed answer (1 to 4 digits), whole call",
      nanos(timed([&](std::size_t i) { return console::parseNumber(o.answers[i]); })), kGoal);
  bench::printFigure(
      "formatNumber of a float, whole call",
      nanos(timed([&](std::size_t i) { return console::formatNumber(o.singles[i]); })), kGoal);
  return 0;
}
