#pragma once
// The four statistical quality tests: Monte Carlo pi in 2D and 3D, bit
// frequency and modulo bias. Each test repeats independent runs of many draws
// and prints, on the default log, the mean of the per-run metric and its
// population standard deviation. The draws continue the generator's sequence.
#include <cstdint>

#include "core/stl_allocator.h"
#include "generator_set.h"

namespace Skelvar2 {

class Progress;

struct RunSummary {
  double mean;
  double stddev;  // population form: divides by the number of runs
};

// What one test found for one generator: the metric of every run and their summary.
struct QualityResult {
  Halvex::Vector<double> metrics;
  RunSummary summary;
};

// Mean and population standard deviation of the metrics; zeros when empty.
RunSummary summarise(const Halvex::Vector<double>& metrics);

// |4 * share of points inside the quarter circle - pi|, one point per two draws.
double piRunError(const UnitDraw& draw, uint64_t iterations);
// |6 * share of points inside the eighth of a sphere - pi|, three draws a point.
double sphereRunError(const UnitDraw& draw, uint64_t iterations);
// Distance of the one-bit count from 16 per draw, in percent of it.
double bitFrequencyRunDiff(const WordDraw& draw, uint64_t iterations);
// Largest distance of a residue count from iterations / m, in percent of it.
// `counts` must hold m entries; it is cleared first, so each run stands alone.
double moduloRunBias(const WordDraw& draw, uint64_t iterations, Halvex::Vector<uint64_t>& counts);

// The tests: `runs` runs of `iterations` each, then one line with the name,
// the mean and the standard deviation. A non-null progress shows the share of
// runs done and is cleared before the line is printed. The result holds what
// the line shows, unrounded, and every run's metric.
QualityResult testPi(const char* name, const UnitDraw& draw, uint64_t iterations, uint32_t runs,
                     Progress* progress = nullptr);
QualityResult testSphere(const char* name, const UnitDraw& draw, uint64_t iterations, uint32_t runs,
                         Progress* progress = nullptr);
QualityResult testBitFrequency(const char* name, const WordDraw& draw, uint64_t iterations,
                               uint32_t runs, Progress* progress = nullptr);
// `modulus` must be at least 1.
QualityResult testModuloBias(const char* name, const WordDraw& draw, uint64_t iterations,
                             uint32_t modulus, uint32_t runs, Progress* progress = nullptr);

}  // namespace Skelvar2
