#include "json_result.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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
  return out + "\"";
}

std::string generatorFields(int generator) {
  return "\"key\": " + quoted(generatorKey(generator)) +
         ", \"name\": " + quoted(generatorName(generator));
}

std::string throughputEntry(const GeneratorThroughput& entry) {
  std::string text =
      "    {" + generatorFields(entry.generator) + ", \"unit\": \"ops/s\",\n      \"runs\": [";
  for (std::size_t i = 0; i < entry.runs.size(); ++i) {
    const ThroughputRun& run = entry.runs[i];
    const double seconds = static_cast<double>(run.elapsedNs) / 1e9;
    text += i == 0 ? "\n" : ",\n";
    text += "        {\"draws\": " + number(run.draws) +
            ", \"elapsed_ns\": " + number(run.elapsedNs) + ", \"ops_per_second\": " +
            number(seconds > 0.0 ? static_cast<double>(run.draws) / seconds : 0.0) + "}";
  }
  const Halvex::MicrobenchStats& s = entry.stats;
  text += "\n      ],\n      \"fastest\": " + number(s.fastest) +
          ", \"slowest\": " + number(s.slowest) + ", \"average\": " + number(s.average) +
          ", \"median\": " + number(s.median) + ", \"stddev\": " + number(s.stddev) + "}";
  return text;
}

std::string qualityEntry(const QualityTestResults& test, uint32_t modulus) {
  std::string text = "    {\"key\": " + quoted(test.key) + ", \"title\": " + quoted(test.title);
  if (std::string(test.key) == "modulo_bias") text += ", \"modulus\": " + number(uint64_t{modulus});
  text += ",\n      \"results\": [";
  for (std::size_t i = 0; i < test.generators.size(); ++i) {
    const auto& [generator, result] = test.generators[i];
    text += i == 0 ? "\n" : ",\n";
    text += "        {" + generatorFields(generator) +
            ", \"mean\": " + number(result.summary.mean) +
            ", \"stddev\": " + number(result.summary.stddev) + ",\n         \"runs\": [";
    for (std::size_t r = 0; r < result.metrics.size(); ++r) {
      if (r > 0) text += ", ";
      text += number(result.metrics[r]);
    }
    text += "]}";
  }
  return text + "\n      ]}";
}
}  // namespace

std::string jsonResultText(const RunSettings& settings, const RunResults& results) {
  std::string text = "{\n";
  text += "  \"schema\": \"skelvar2-result\",\n";
  text += "  \"schema_version\": " + number(uint64_t{kSchemaVersion}) + ",\n";
  text += "  \"program\": \"Skelvar2\",\n";
  text += "  \"program_version\": " + quoted(SKELVAR2_VERSION) + ",\n";
  text += "  \"kit\": " + quoted(Halvex::kVersionBanner) + ",\n";
  text += "  \"settings\": {\"seconds\": " + number(static_cast<double>(settings.windowNs) / 1e9) +
          ", \"repeat\": " + number(uint64_t{settings.repeat}) +
          ", \"batch_size\": " + number(settings.batchSize) +
          ", \"seed\": " + number(uint64_t{results.seed}) +
          ", \"pcg_stream\": " + number(results.pcgStream) +
          ",\n    \"quality\": " + (settings.quality ? "true" : "false") +
          ", \"quality_runs\": " + number(uint64_t{settings.runs}) +
          ", \"quality_iterations\": " + number(settings.iterations) + "},\n";
  text += "  \"report_written\": " + std::string(results.reportWritten ? "true" : "false") + ",\n";
  text += "  \"throughput\": [";
  for (std::size_t i = 0; i < results.throughput.size(); ++i) {
    text += i == 0 ? "\n" : ",\n";
    text += throughputEntry(results.throughput[i]);
  }
  text += results.throughput.empty() ? "],\n" : "\n  ],\n";
  text += "  \"quality\": [";
  for (std::size_t i = 0; i < results.quality.size(); ++i) {
    text += i == 0 ? "\n" : ",\n";
    text += qualityEntry(results.quality[i], settings.modulus);
  }
  text += results.quality.empty() ? "]\n" : "\n  ]\n";
  return text + "}\n";
}

bool writeJsonResult(const std::string& path, const RunSettings& settings,
                     const RunResults& results) {
  return replaceFile(path, jsonResultText(settings, results));
}

}  // namespace Skelvar2
