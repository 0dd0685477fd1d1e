// The rows the benchmarks print. Each figure is one line "| what | figure | goal |" on
// standard output, which bench/run.sh gathers from every benchmark into one table; anything
// else a benchmark has to say goes to standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bench {

// Prints one row of the table and flushes it, so that a benchmark that fails later still
// leaves the rows it measured. `goal` may be empty when there is none.
void printFigure(std::string_view what, std::string_view figure, std::string_view goal = "");

// The row of a figure that could not be measured, with the reason in place of the figure.
void printNotMeasured(std::string_view what, std::string_view reason, std::string_view goal = "");

// Microseconds as milliseconds with two decimals: "0.42 ms".
std::string millis(double microseconds);

// The spread of a set of samples; the p99 is the value below which 99 % of them lie.
struct Spread {
  std::size_t count = 0;
  double median = 0;
  double p99 = 0;
  double max = 0;
};
Spread spreadOf(std::vector<double> samples);

// "median 0.21 ms, p99 0.48 ms, max 0.90 ms (200 keys)", from samples in microseconds.
std::string describeLatency(const Spread& spread);

}  // namespace bench
