// Timer::benchReport: gathers the listed microbenchmarks and writes the HTML
// comparison page to the current directory or a given folder.
#include <cstdio>
#include <ctime>

#include "core/report.h"
#include "log/cpu_name.h"
#include "log/log.h"
#include "platform/system_info.h"
#include "timer/report_page.h"
#include "timer/report_template.h"
#include "timer/report_text.h"
#include "timer/timer.h"
#include "timer/timer_pimpl.h"

namespace Halvex {

namespace {
// Any nonzero metric is worded as throughput, the same split the page uses for its direction text.
const char* metricWord(int metric) { return metric != 0 ? "throughput" : "latency"; }

bool writeWholeFile(const String& fileName, const String& text) {
  // Binary mode writes the text byte for byte, so the template's CR LF line ends reach the file
  // unchanged.
  std::FILE* file = std::fopen(fileName.c_str(), "wb");
  if (!file) return false;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  return true;
}
}  // namespace

bool Timer::benchReport(const Vector<int>& ids, const String& title) {
  // An empty folder leaves the generated file name as it stands, relative to the current
  // directory.
  return benchReport(ids, title, String());
}

bool Timer::benchReport(const Vector<int>& ids, const String& title, const String& folder) {
  if (ids.empty()) {
    kitMsg(LL_ERROR, "[Timer] Error: No benchmarks provided for HTML report.\n");
    return false;
  }
  kitMsg(LL_INFO, "[Timer] Creating microbenchmark HTML report '%s'...\n", title.c_str());

  Vector<const Microbench*> listed;
  for (int id : ids) {
    Microbench* bench = pimpl->findBench(id);
    if (!bench) {
      kitMsg(LL_WARNING, "[Timer] Warning: Benchmark ID %#x not found, skipping.\n",
             static_cast<unsigned>(id));
      continue;
    }
    // Cached statistics are used as they are; a bench without runs stays at zeros.
    if (bench->statsCount == 0) pimpl->computeStats(*bench);
    // A bench is listed even without runs, and an id given twice lists the same bench twice.
    listed.push_back(bench);
  }
  if (listed.empty()) {
    kitMsg(LL_ERROR, "[Timer] Error: No valid benchmarks found for HTML report.\n");
    return false;
  }

  // The first id that resolves becomes the baseline: its unit and metric head the page, and every
  // delta is taken against its average.
  const Microbench& baseline = *listed.front();
  for (std::size_t i = 1; i < listed.size(); ++i) {
    const Microbench& other = *listed[i];
    // A mismatch only warns; the entry still goes on the page under the baseline's unit and
    // metric.
    if (other.unit != baseline.unit || other.metric != baseline.metric) {
      kitMsg(LL_WARNING,
             "[Timer] Warning: Benchmark '%s' has different unit/metric (%s, %s) than baseline "
             "(%s, %s). Using baseline settings.\n",
             other.name.c_str(), other.unit.c_str(), metricWord(other.metric),
             baseline.unit.c_str(), metricWord(baseline.metric));
    }
  }

  // One clock reading serves both the file name and the timestamp shown on the page, so the two
  // agree.
  const std::tm now = platform::localTime(std::time(nullptr));
  String fileName = detail::reportFileName(title, now);
  // A slash is added only when the folder does not already end in one, so "out" and "out/" both
  // give "out/" followed by the name.
  if (!folder.empty()) fileName = folder + (folder.back() == '/' ? "" : "/") + fileName;

  detail::ReportContent content;
  content.title = title;
  content.cpuName = detail::trimmedText(cachedCpuName());
  content.timestamp = detail::reportTimestamp(now);
  content.unit = baseline.unit;
  content.metric = baseline.metric;
  for (const Microbench* bench : listed) {
    // Entries keep the order of the ids, which is what makes the first one the baseline in
    // fillReportPage.
    content.entries.push_back(
        {bench->name, bench->fastest, bench->slowest, bench->average, bench->median, bench->stddev});
  }
  const String page = detail::fillReportPage(detail::microbenchReportTemplate(), content);

  if (!writeWholeFile(fileName, page)) {
    kitMsg(LL_ERROR, "[Timer] Error: Failed to create HTML file '%s'.\n", fileName.c_str());
    return false;
  }
  kitMsg(LL_INFO, "[Timer] Microbenchmark report saved to: %s\n", fileName.c_str());
  return true;
}

}  // namespace Halvex
