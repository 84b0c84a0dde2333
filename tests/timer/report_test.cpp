// benchReport end to end: messages, the file written to the current directory,
// and what of the timer's microbenchmarks the page shows.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "log/cpu_name.h"
#include "support/log_capture.h"
#include "timer/report_text.h"
#include "timer/timer.h"

namespace Halvex {
namespace {

namespace fs = std::filesystem;
using testing::KitSession;

// Binary mode keeps CR LF bytes exactly as written; the line-ending checks on the page depend on
// that.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Copies by pointer and size, so the result holds exactly size() characters whether or not the
// text is terminated.
std::string str(const String& text) { return std::string(text.data(), text.size()); }

// Uses %g, so 0.0 prints as "0" and 1234.5 as "1234.5". The expected chart arrays are built with
// this, so the page must format its numbers the same way.
std::string numberText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Each test runs in its own empty directory, since reports go to the current one.
class BenchReport : public ::testing::Test {
 protected:
  // Order matters here. home is saved before the directory changes so TearDown can return to it,
  // and scratch is created before it becomes current. The ASSERT stops SetUp if init(0) fails.
  void SetUp() override {
    home = fs::current_path();
    scratch = testing::scratchPath("report");
    fs::create_directories(scratch);
    fs::current_path(scratch);
    timer = kit.main()->getTimer();
    ASSERT_TRUE(timer->init(0));
  }
  // Steps back out of scratch before deleting it, so later tests do not start in a removed working
  // directory.
  void TearDown() override {
    fs::current_path(home);
    fs::remove_all(scratch);
  }

  // A microbenchmark with one finished run of `operations`.
  int benchWithRun(const char* name, const char* unit, int metric, uint64_t operations = 1000) {
    // The run spans at least the 1 ms delay before benchStop records `operations` for it.
    const int id = timer->benchCreate(name, 1, unit, metric);
    timer->benchStart(id);
    SDL_Delay(1);
    timer->benchStop(id, operations);
    return id;
  }

  // Keeps only .html entries, by file name. Callers compare the result with an empty or
  // one-element vector, so directory order never matters.
  std::vector<std::string> reportFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch)) {
      if (entry.path().extension() == ".html") names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // The file named by the "saved to" message, which must be the only report written.
  std::string savedPage(std::string* fileName = nullptr) {
    // Captures everything after "saved to: " up to the newline. The pattern is static, so it
    // compiles once for all calls.
    static const std::regex saved(R"(\[Timer\] Microbenchmark report saved to: (.*)\n)");
    std::smatch match;
    const std::string text = kit.text();
    if (!std::regex_search(text, match, saved)) {
      ADD_FAILURE() << "no saved message in: " << text;
      return "";
    }
    // The saved name must be the only .html in scratch. A test that writes a second report must
    // first remove the earlier file.
    EXPECT_EQ(reportFiles(), std::vector<std::string>{match[1].str()});
    if (fileName) *fileName = match[1].str();
    // Returns an empty page, after recording a failure, when no saved message appears.
    return readFile(scratch / match[1].str());
  }

  KitSession kit;
  Timer* timer = nullptr;
  fs::path home;
  fs::path scratch;
};

TEST_F(BenchReport, NothingToReportFails) {
  // An empty list fails before the "Creating" line is printed.
  EXPECT_FALSE(timer->benchReport({}, "T"));
  EXPECT_EQ(kit.text(), "[Timer] Error: No benchmarks provided for HTML report.\n");

  kit.clear();
  const int closed = timer->benchCreate("closed", 0, "ms", MB_LATENCY);
  timer->benchClose(closed);
  // Each unknown ID is warned about in list order. The closed bench shows as 0x1, 0 shows without
  // a prefix, and -1 shows as the 32-bit 0xffffffff.
  EXPECT_FALSE(timer->benchReport({closed, 0, -1, 0x2a}, "T"));
  EXPECT_EQ(kit.text(),
            "[Timer] Creating microbenchmark HTML report 'T'...\n"
            "[Timer] Warning: Benchmark ID 0x1 not found, skipping.\n"
            "[Timer] Warning: Benchmark ID 0 not found, skipping.\n"
            "[Timer] Warning: Benchmark ID 0xffffffff not found, skipping.\n"
            "[Timer] Warning: Benchmark ID 0x2a not found, skipping.\n"
            "[Timer] Error: No valid benchmarks found for HTML report.\n");
  // A failed report writes no file.
  EXPECT_TRUE(reportFiles().empty());
}

TEST_F(BenchReport, WritesThePageOfTheListedBenchesFromTheFirstOpenOne) {
  const int plain = benchWithRun("gen A", "ops/s", MB_THROUGHPUT);
  const int odd = benchWithRun("gen <B> & \"q\"", "ops/s", MB_THROUGHPUT);
  // ID 99 is skipped, so odd becomes the baseline as the first valid listed ID, even though plain
  // was created first.
  ASSERT_TRUE(timer->benchReport({99, odd, plain}, "Speed: A/B test!"));

  std::string fileName;
  const std::string page = savedPage(&fileName);
  EXPECT_EQ(kit.text(),
            "[Timer] Creating microbenchmark HTML report 'Speed: A/B test!'...\n"
            "[Timer] Warning: Benchmark ID 0x63 not found, skipping.\n"
            "[Timer] Microbenchmark report saved to: " + fileName + "\n");
  // The title is cleaned into the file name: punctuation such as ':', '/' and '!' is dropped and
  // spaces become '_'. The name then ends with a YYYYMMDD_HHMMSS stamp.
  std::smatch stamp;
  ASSERT_TRUE(std::regex_match(fileName, stamp,
                               std::regex(R"(Microbench_Speed_AB_test_(\d{4})(\d\d)(\d\d)_(\d\d)(\d\d)(\d\d)\.html)")))
      << fileName;
  const std::string shownTime = stamp[1].str() + "-" + stamp[2].str() + "-" + stamp[3].str() + " " +
                                stamp[4].str() + ":" + stamp[5].str() + ":" + stamp[6].str();
  // The page's displayed time must equal the file-name stamp, so a single clock reading serves
  // both.
  EXPECT_NE(page.find("| " + shownTime + " <span"), std::string::npos) << "one reading of the clock";

  // The exact statistics are read back so the chart arrays can be predicted to the digit.
  MicrobenchStats oddStats{}, plainStats{};
  ASSERT_TRUE(timer->benchStats(odd, oddStats));
  ASSERT_TRUE(timer->benchStats(plain, plainStats));
  for (const std::string& needle : {
           std::string("<title>Speed: A/B test! Microbench Report</title>"),
           std::string("<h1>Speed: A/B test!</h1>"),
           str(detail::escapeHtmlText(detail::trimmedText(cachedCpuName()))) + "<br>",
           std::string("(Higher is better)"),
           std::string("<th>StdDev (ops/s)</th>"),
           std::string("<tr><td>gen &lt;B&gt; &amp; &quot;q&quot; (baseline)</td>"),
           std::string("<td>0.00%</td></tr>\n<tr><td>gen A</td>"),
           std::string(R"js(names: ["gen <B> & \"q\" (baseline)", "gen A"],)js"),
           "average: [" + numberText(oddStats.average) + ", " + numberText(plainStats.average) + "],",
           "slowest: [" + numberText(oddStats.slowest) + ", " + numberText(plainStats.slowest) + "],",
           std::string("baseline: 0\r\n"),
       }) {
    EXPECT_NE(page.find(needle), std::string::npos) << needle;
  }
  // No template placeholder may survive the substitution.
  EXPECT_EQ(page.find("{{"), std::string::npos) << "every placeholder filled";
  // Generated rows end with LF while the template's own text keeps CR LF, so the page mixes both
  // endings.
  EXPECT_EQ(page.find("</td></tr>\r\n"), std::string::npos) << "rows end with LF alone";
  EXPECT_NE(page.find("</html>\r\n"), std::string::npos) << "the template keeps CR LF";

  kit.clear();
  // Escaping applies only to the page copy; benchInfo still prints the stored raw name.
  timer->benchInfo(odd);
  EXPECT_NE(kit.text().find("'gen <B> & \"q\"' with 1 runs:"), std::string::npos)
      << "the bench keeps its own name: " << kit.text();
}

TEST_F(BenchReport, TitleIsEscapedOnThePageAndCleanedInTheFileName) {
  const int id = benchWithRun("x", "ops/s", MB_THROUGHPUT);
  ASSERT_TRUE(timer->benchReport({id}, "<script>alert('x')</script> & {{UNIT}}"));
  std::string fileName;
  const std::string page = savedPage(&fileName);
  // Trace of the cleaning: "<script>alert('x')</script>" becomes "scriptalertxscript", " & "
  // becomes "__", and "{{UNIT}}" becomes "UNIT". An underscore then comes before the stamp.
  EXPECT_EQ(fileName.rfind("Microbench_scriptalertxscript__UNIT_", 0), 0u) << fileName;
  // Opening braces become &#123;, so the title can never be read as a placeholder. Closing braces
  // are left as they are.
  EXPECT_NE(page.find("<h1>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &#123;&#123;UNIT}}</h1>"),
            std::string::npos);
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);

  // Removing the first report keeps savedPage's one-file check valid for the second report.
  fs::remove(scratch / fileName);
  kit.clear();
  // "?!" cleans to nothing, so the file name falls back to "Report" while the heading keeps the
  // title.
  ASSERT_TRUE(timer->benchReport({id}, "?!"));
  EXPECT_NE(savedPage(&fileName).find("<h1>?!</h1>"), std::string::npos);
  EXPECT_EQ(fileName.rfind("Microbench_Report_", 0), 0u) << fileName;
}

TEST_F(BenchReport, UsesCachedStatisticsAndComputesMissingOnes) {
  const int cached = benchWithRun("cached", "ms", MB_LATENCY);
  const int fresh = benchWithRun("fresh", "ms", MB_LATENCY);
  MicrobenchStats before{};
  ASSERT_TRUE(timer->benchStats(cached, before));
  // This second run is added after benchStats has been called for cached. It has zero operations
  // and lasts at least 20 ms.
  timer->benchStart(cached);
  SDL_Delay(20);
  timer->benchStop(cached, 0);

  // The page shows cached's earlier slowest value: the report uses statistics already computed by
  // benchStats, and computes them only for fresh, which was never queried.
  ASSERT_TRUE(timer->benchReport({cached, fresh}, "cache"));
  const std::string page = savedPage();
  MicrobenchStats freshStats{};
  ASSERT_TRUE(timer->benchStats(fresh, freshStats));
  EXPECT_NE(page.find("slowest: [" + numberText(before.slowest) + ", " +
                      numberText(freshStats.slowest) + "],"),
            std::string::npos)
      << "the run added after benchStats is not shown";
  // MB_LATENCY benches are labelled "Lower is better".
  EXPECT_NE(page.find("(Lower is better)"), std::string::npos);

  MicrobenchStats after{};
  ASSERT_TRUE(timer->benchStats(cached, after));
  // An explicit benchStats call does recompute, and now counts both runs, the second being at
  // least 20 ms.
  EXPECT_EQ(after.count, 2u);
  EXPECT_GE(after.slowest, 20.0);
}

TEST_F(BenchReport, BaselineWithoutRunsIsListedWithZeros) {
  // This bench never gets a run but is listed first, which makes it the baseline.
  const int empty = timer->benchCreate("empty", 0, "ops/s", MB_THROUGHPUT);
  const int busy = benchWithRun("busy", "ops/s", MB_THROUGHPUT, 1'000'000);
  ASSERT_TRUE(timer->benchReport({empty, busy}, "zeros"));
  const std::string page = savedPage();
  // One run each: both standard deviations are 0, and the earlier entry wins the tie.
  EXPECT_NE(page.find("<tr><td>empty (baseline)</td><td class='worst'>0.00</td><td "
                      "class='worst'>0.00</td><td class='worst'>0.00</td><td "
                      "class='worst'>0.00</td><td class='best'>0.00</td><td>0.00%</td></tr>\n"),
            std::string::npos);
  // The bench without runs contributes 0 to the chart's average array.
  EXPECT_NE(page.find("average: [0, "), std::string::npos);
  MicrobenchStats s{};
  // Reporting does not add runs or statistics to a bench.
  EXPECT_FALSE(timer->benchStats(empty, s)) << "still no runs";
}

TEST_F(BenchReport, WarnsAboutUnitsOrMetricsThatDifferFromTheBaseline) {
  const int base = benchWithRun("base", "ops/s", MB_THROUGHPUT);
  const int latency = benchWithRun("lat", "ops/s", MB_LATENCY);
  const int unit = benchWithRun("unit", "ops/sec", MB_THROUGHPUT);
  const int same = benchWithRun("same", "ops/s", MB_THROUGHPUT);
  ASSERT_TRUE(timer->benchReport({base, latency, unit, same}, "mixed"));
  // Only 'lat' (different metric) and 'unit' (different unit string) are warned about, in list
  // order and right after the "Creating" line. 'same' is never named.
  const std::string text = kit.text();
  const std::string warnings =
      "[Timer] Warning: Benchmark 'lat' has different unit/metric (ops/s, latency) than baseline "
      "(ops/s, throughput). Using baseline settings.\n"
      "[Timer] Warning: Benchmark 'unit' has different unit/metric (ops/sec, throughput) than "
      "baseline (ops/s, throughput). Using baseline settings.\n";
  EXPECT_EQ(text.rfind("[Timer] Creating microbenchmark HTML report 'mixed'...\n" + warnings, 0), 0u)
      << text;
  EXPECT_EQ(text.find("'same'"), std::string::npos);
  // The table headers use the baseline's unit even when other benches differ.
  EXPECT_NE(savedPage().find("<th>Median (ops/s)</th>"), std::string::npos);
}

TEST_F(BenchReport, FailsWhenTheFileCannotBeCreated) {
  const int id = benchWithRun("x", "ms", MB_LATENCY);
  const fs::path gone = scratch / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);  // the current directory no longer exists: nothing can be created in it

  EXPECT_FALSE(timer->benchReport({id}, "T"));
  fs::current_path(scratch);
  const std::string text = kit.text();
  // The error message still names the file it would have written, stamp included.
  EXPECT_TRUE(std::regex_match(text, std::regex("\\[Timer\\] Creating microbenchmark HTML report 'T'\\.\\.\\.\n"
                                                "\\[Timer\\] Error: Failed to create HTML file "
                                                "'Microbench_T_\\d{8}_\\d{6}\\.html'\\.\n")))
      << text;
}

}  // namespace
}  // namespace Halvex
