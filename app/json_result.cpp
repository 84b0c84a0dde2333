/*
 * Builds the JSON result by appending to one string in a fixed key order, then hands the text to
 * replaceFile. Small helpers format numbers and strings and write one throughput or quality entry
 * each. jsonResultText writes the header and the settings, then loops over the results' throughput
 * and quality vectors. Every array puts a comma before each element except the first, and an empty
 * array closes on the same line as its opening bracket.
 */
#include "json_result.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "core/version.h"
#include "generator_set.h"
#include "output_paths.h"
#include "platform/file_io.h"
#include "skelvar2.h"

namespace Skelvar2 {

namespace {
constexpr int kSchemaVersion = 1;

// JSON has no infinities or NaN: those become null. The shortest of 15 or 17
// significant digits that reads back as the same double.
std::string number(double value) {
  if (!std::isfinite(value)) return "null";
  char text[40];
  // For example, 0.1 prints as "0.1" with 15 digits and reads back equal, so the 17-digit form is
  // used only when 15 digits lose the exact value.
  std::snprintf(text, sizeof text, "%.15g", value);
  if (std::strtod(text, nullptr) != value) std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string number(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIu64, value);
  return text;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

// Appends the pieces in order.
void add(std::string& text, std::initializer_list<std::string_view> pieces) {
  // Temporaries that number() and quoted() create in the braced list live until the end of the
  // caller's full expression, so these string_views stay valid while they are appended.
  for (std::string_view piece : pieces) text.append(piece);
}

void addGeneratorFields(std::string& text, int generator) {
  add(text, {"\"key\": ", quoted(generatorKey(generator)),
             ", \"name\": ", quoted(generatorName(generator))});
}

void addThroughputEntry(std::string& text, const GeneratorThroughput& entry) {
  text += "    {";
  addGeneratorFields(text, entry.generator);
  text += ", \"unit\": \"ops/s\",\n      \"runs\": [";
  for (std::size_t i = 0; i < entry.runs.size(); ++i) {
    const ThroughputRun& run = entry.runs[i];
    const double seconds = static_cast<double>(run.elapsedNs) / 1e9;
    // A run with zero elapsed time reports a rate of 0 instead of dividing by zero. For example,
    // 1e9 draws in 2e9 ns give 5e8 ops/s.
    const double rate = seconds > 0.0 ? static_cast<double>(run.draws) / seconds : 0.0;
    add(text,
        {i == 0 ? "\n" : ",\n", "        {\"draws\": ", number(run.draws),
         ", \"elapsed_ns\": ", number(run.elapsedNs), ", \"ops_per_second\": ", number(rate), "}"});
  }
  const Halvex::MicrobenchStats& s = entry.stats;
  add(text, {"\n      ],\n      \"fastest\": ", number(s.fastest),
             ", \"slowest\": ", number(s.slowest), ", \"average\": ", number(s.average),
             ", \"median\": ", number(s.median), ", \"stddev\": ", number(s.stddev), "}"});
}

void addQualityEntry(std::string& text, const QualityTestResults& test, uint32_t modulus) {
  add(text, {"    {\"key\": ", quoted(test.key), ", \"title\": ", quoted(test.title)});
  // Only the modulo bias test carries the modulus it ran with.
  if (std::string_view(test.key) == "modulo_bias")
    add(text, {", \"modulus\": ", number(uint64_t{modulus})});
  text += ",\n      \"results\": [";
  // Each generator's pair is unpacked by structured binding. Its summary mean and stddev are
  // written before the list of per-run metrics.
  for (std::size_t i = 0; i < test.generators.size(); ++i) {
    const auto& [generator, result] = test.generators[i];
    add(text, {i == 0 ? "\n" : ",\n", "        {"});
    addGeneratorFields(text, generator);
    add(text, {", \"mean\": ", number(result.summary.mean),
               ", \"stddev\": ", number(result.summary.stddev), ",\n         \"runs\": ["});
    for (std::size_t r = 0; r < result.metrics.size(); ++r)
      add(text, {r == 0 ? "" : ", ", number(result.metrics[r])});
    text += "]}";
  }
  text += "\n      ]}";
}
}  // namespace

std::string jsonResultText(const RunSettings& settings, const RunResults& results) {
  std::string text = "{\n";
  add(text, {"  \"schema\": \"skelvar2-result\",\n",
             "  \"schema_version\": ", number(uint64_t{kSchemaVersion}), ",\n",
             "  \"program\": \"Skelvar2\",\n", "  \"program_version\": ", quoted(SKELVAR2_VERSION),
             ",\n", "  \"kit\": ", quoted(Halvex::kVersionBanner), ",\n"});
  // The window is written back in seconds, so 2500000000 ns becomes 2.5.
  add(text, {"  \"settings\": {\"seconds\": ", number(static_cast<double>(settings.windowNs) / 1e9),
             ", \"repeat\": ", number(uint64_t{settings.repeat}), ", \"batch_size\": ",
             number(settings.batchSize), ", \"seed\": ", number(uint64_t{results.seed}),
             ", \"pcg_stream\": ", number(results.pcgStream),
             ",\n    \"quality\": ", settings.quality ? "true" : "false",
             ", \"quality_runs\": ", number(uint64_t{settings.runs}),
             ", \"quality_iterations\": ", number(settings.iterations), "},\n"});
  add(text, {"  \"report_written\": ", results.reportWritten ? "true" : "false", ",\n"});
  text += "  \"throughput\": [";
  for (std::size_t i = 0; i < results.throughput.size(); ++i) {
    text += i == 0 ? "\n" : ",\n";
    addThroughputEntry(text, results.throughput[i]);
  }
  text += results.throughput.empty() ? "],\n" : "\n  ],\n";
  text += "  \"quality\": [";
  for (std::size_t i = 0; i < results.quality.size(); ++i) {
    text += i == 0 ? "\n" : ",\n";
    addQualityEntry(text, results.quality[i], settings.modulus);
  }
  text += results.quality.empty() ? "]\n" : "\n  ]\n";
  return text + "}\n";
}

bool writeJsonResult(const std::string& path, const RunSettings& settings,
                     const RunResults& results) {
  return replaceFile(path, jsonResultText(settings, results));
}

}  // namespace Skelvar2
