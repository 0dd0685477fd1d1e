/*
 * Turns measurements into table rows on standard output and boils samples down to the numbers
 * shown in them. Rows of both kinds go out through printFigure, so cell cleaning and flushing
 * happen in one place. spreadOf keeps its samples' unit, while describeLatency divides by 1000 for
 * display.
 */
#include "support/figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bench {

namespace {

// A table cell may not hold the column separator.
std::string cellText(std::string_view text) {
  std::string cell(text);
  std::replace(cell.begin(), cell.end(), '|', '/');
  return cell;
}

}  // namespace

void printFigure(std::string_view what, std::string_view figure, std::string_view goal) {
  // The temporary strings live until printf returns, so their c_str() pointers stay valid.
  std::printf("| %s | %s | %s |\n", cellText(what).c_str(), cellText(figure).c_str(),
              goal.empty() ? "-" : cellText(goal).c_str());
  std::fflush(stdout);
}

void printNotMeasured(std::string_view what, std::string_view reason, std::string_view goal) {
  printFigure(what, "not measured: " + std::string(reason), goal);
}

std::string millis(double microseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", microseconds / 1000.0);
  return text;
}

Spread spreadOf(std::vector<double> samples) {
  Spread spread;
  spread.count = samples.size();
  // Leaves all zeros; below, size() - 1 would wrap and back() needs an element.
  if (samples.empty()) return spread;
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double fraction) {
    // Nearest rank, without interpolation: of 4 samples the median is index 1, the lower middle
    // one; of 15, p99 is index 14, the maximum.
    const auto index = static_cast<std::size_t>(std::ceil(fraction * samples.size())) - 1;
    return samples[std::min(index, samples.size() - 1)];
  };
  spread.median = at(0.5);
  spread.p99 = at(0.99);
  spread.max = samples.back();
  return spread;
}

std::string describeLatency(const Spread& spread) {
  return "median " + millis(spread.median) + ", p99 " + millis(spread.p99) + ", max " +
         millis(spread.max) + " (" + std::to_string(spread.count) + " keys)";
}

}  // namespace bench
