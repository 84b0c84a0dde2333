/*
 * Turns raw timings into the numbers the microbenchmarks keep. It derives one run's value from
 * elapsed time and operation count, and elapsed milliseconds from counter ticks. It also computes
 * the summary statistics over a set of runs, all as plain functions with no clock or timer state.
 */
#include "timer/microbench_math.h"

#include <algorithm>
#include <cmath>

namespace Halvex::detail {

namespace {
// Compensated summation keeps the rounding error of long series of similar
// values (millions of runs of the same size) out of the mean and the variance.
class KahanSum {
 public:
  void add(double x) {
    // correction_ holds the low-order part lost by the previous addition, and subtracting it here
    // feeds that part back into the running sum.
    const double y = x - correction_;
    const double t = sum_ + y;
    correction_ = (t - sum_) - y;
    sum_ = t;
  }
  double value() const { return sum_; }

 private:
  double sum_ = 0.0;
  double correction_ = 0.0;
};

constexpr double kMinimumSeconds = 1e-6;
}  // namespace

double microbenchRunValue(int metric, double elapsedMs, uint64_t operations) {
  if (metric == MB_LATENCY) return elapsedMs;
  // Example: 1000 operations in 2 ms give 1000 / 0.002 = 500000 per second, while 0 ms counts as 1
  // µs and gives 1e9.
  return static_cast<double>(operations) / std::max(kMinimumSeconds, elapsedMs / 1000.0);
}

double counterElapsedMs(uint64_t startCounter, uint64_t stopCounter, uint64_t frequency) {
  return static_cast<double>(stopCounter - startCounter) / static_cast<double>(frequency) * 1000.0;
}

bool computeMicrobenchStats(Vector<double>& runs, MicrobenchStats& out) {
  const std::size_t n = runs.size();
  if (n == 0) return false;
  std::sort(runs.begin(), runs.end());
  MicrobenchStats s{};
  s.count = n;
  s.fastest = runs.front();
  s.slowest = runs.back();
  if (n == 1) {
    s.average = runs[0];
    s.median = runs[0];
    s.variance = 0.0;
  } else {
    KahanSum sum;
    for (double x : runs) sum.add(x);
    s.average = sum.value() / static_cast<double>(n);
    // Runs are sorted, so for {1, 2, 3, 10} the median is (2 + 3) / 2 = 2.5.
    s.median = (n % 2 == 1) ? runs[n / 2] : (runs[n / 2 - 1] + runs[n / 2]) / 2.0;
    KahanSum squares;
    for (double x : runs) squares.add((x - s.average) * (x - s.average));
    // Sample variance over n - 1, taken in a second pass around the finished average.
    s.variance = squares.value() / static_cast<double>(n - 1);
  }
  s.range = s.slowest - s.fastest;
  s.stddev = std::sqrt(s.variance);
  out = s;
  return true;
}

}  // namespace Halvex::detail
