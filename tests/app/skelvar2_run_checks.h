#pragma once
// Checks shared by the short-run test and the full-length run of the real
// binary: what one pass prints (figures that change from run to run, the
// averages, deviations and the report's time stamp, masked as "#"), the log
// file beside it and the report, all in a scratch directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/log_capture.h"

namespace Skelvar2::testing {

inline const std::vector<std::string>& generatorNames() {
  static const std::vector<std::string> names = {
      "Standard rand()", "Tool randMWC()", "Tool randWELL()", "LCG (Knuth)",
      "PCG32",           "Xoshiro256++",   "Xoroshiro128+"};
  return names;
}

// "3. Benchmarking Tool randWELL()... " for generator index 2.
inline std::string startLine(std::size_t g) {
  return std::to_string(g + 1) + ". Benchmarking " + generatorNames()[g] + "... ";
}

inline std::string maskVaryingParts(const std::string& text) {
  static const std::regex stamp("_[0-9]{8}_[0-9]{6}\\.html");
  static const std::regex decimal("[0-9]+\\.[0-9]+");
  return std::regex_replace(std::regex_replace(text, stamp, "_#.html"), decimal, "#");
}

// The console text of a pass with `runs` quality runs of `iterations` (as the
// heading writes them) and the given modulus, masked; `reportWritten` false
// gives the lines of a report that could not be created.
inline std::string expectedConsole(unsigned runs, const std::string& iterations, unsigned modulus,
                                   bool reportWritten = true,
                                   const std::string& seconds = "10") {
  const std::string rule = "---------------------------------------------------------\n";
  const std::string sizes = " [" + std::to_string(runs) + " runs x " + iterations + " iters]\n";
  std::string text = rule + "   Random Number Generator Benchmark (Throughput)\n" + rule +
                     "Running each algorithm for approx " + seconds + " seconds...\n";
  for (std::size_t g = 0; g < generatorNames().size(); ++g) text += startLine(g) + "Done.\n";
  const std::string page = "Microbench_Random_Number_Generator_Speed_Comparison_#.html";
  text +=
      "Generating HTML speed report...\n"
      "[Timer] Creating microbenchmark HTML report 'Random Number Generator Speed Comparison'...\n";
  if (reportWritten)
    text += "[Timer] Microbenchmark report saved to: " + page + "\n" +
            "Success! Report saved to current directory.\n";
  else  // an error line, in the error colour on the console
    text += "\33[31m[Timer] Error: Failed to create HTML file '" + page + "'.\n\33[0m" +
            "Error generating report.\n";
  text += "\n" + rule + "   Random Number Generator Quality Tests\n" + rule;

  const std::string mod = std::to_string(modulus);
  const std::pair<std::string, std::string> tests[] = {
      {"\n1. Monte Carlo Pi (2D)", ": Avg Error = # (StdDev: #)\n"},
      {"\n2. Monte Carlo Sphere Volume (3D)", ": Avg Error (3D) = # (StdDev: #)\n"},
      {"\n3. Bit Frequency (Popcount)", ": Avg Bit Freq Diff = #% (StdDev: #)\n"},
      {"\n4. Modulo Bias (mod " + mod + ")",
       ": Avg Max Mod Bias (mod " + mod + ") = #% (StdDev: #)\n"},
  };
  for (const auto& [heading, result] : tests) {
    text += heading + sizes;
    for (const std::string& name : generatorNames()) text += "  " + name + result;
  }
  text += "\n[Halvex] Info: GDK closed.\n";
  return text;
}

namespace fs = std::filesystem;

// Makes a fresh directory the current one for the scope.
class ScratchDirectory {
 public:
  ScratchDirectory()
      : previous_(fs::current_path()), path_(Halvex::testing::scratchPath("skelvar2")) {
    fs::create_directories(path_);
    fs::current_path(path_);
  }
  ~ScratchDirectory() {
    fs::current_path(previous_);
    fs::remove_all(path_);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path previous_;
  fs::path path_;
};

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The log file holds the header and then exactly the console text, without
// colours.
inline void expectLogMirrorsConsole(const fs::path& logFile, const std::string& console) {
  static const std::regex colour("\33\\[[0-9;]*m");
  const std::string plain = std::regex_replace(console, colour, "");
  const std::string log = readFile(logFile);
  ASSERT_GT(log.size(), plain.size());
  const std::string header = log.substr(0, log.size() - plain.size());
  EXPECT_EQ(log.substr(header.size()), plain);
  EXPECT_EQ(header.rfind("==============", 0), 0u) << header;
  EXPECT_NE(header.find("Application: Skelvar2\n"), std::string::npos) << header;
  EXPECT_EQ(log.find("\33["), std::string::npos);
}

// Report pages written into `dir`.
inline int countReports(const fs::path& dir) {
  int reports = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Microbench_Random_Number_Generator_Speed_Comparison_", 0) == 0 &&
        entry.path().extension() == ".html" && entry.file_size() > 0)
      ++reports;
  }
  return reports;
}

// A pass in `dir`: its log mirrors the console and it wrote one report there.
inline void expectLogAndReport(const fs::path& dir, const std::string& console) {
  expectLogMirrorsConsole(dir / "Skelvar2.log", console);
  EXPECT_EQ(countReports(dir), 1);
}

}  // namespace Skelvar2::testing
