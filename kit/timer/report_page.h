#pragma once
// Building the microbenchmark report page from its numbers: best and worst
// marks, deltas against the baseline, the table rows, the script arrays and the
// filling of the page template. Nothing here reads the clock or the timer.
#include <string_view>

#include "core/stl_allocator.h"

namespace Halvex::detail {

// One listed microbenchmark: its name and cached statistics.
struct ReportEntry {
  String name;
  double fastest = 0.0;
  double slowest = 0.0;
  double average = 0.0;
  double median = 0.0;
  double stddev = 0.0;
};

// Everything the page shows. The first entry is the baseline; unit and metric
// are the baseline's. Texts are raw: the page escapes them where they stand.
struct ReportContent {
  String title;
  String cpuName;
  String timestamp;
  String unit;
  int metric = 0;
  Vector<ReportEntry> entries;
};

// A template without a ".worst" rule but with a ".best {" rule gets one right
// after the first "}" that follows ".best {" (at the very start when none follows).
void insertWorstRule(String& page);

// A value cell's number: "%.2f M" / "%.2f K" / "%.2f" under metric 1, six
// decimals under any other metric.
String formatReportValue(double value, int metric);

// The table body: one "<tr>...</tr>\n" per entry with best/worst classes and
// the average delta against the first entry.
String buildTableRows(const Vector<ReportEntry>& entries, int metric);

// ["name", ...] with every name escaped for a script string.
String buildNamesArray(const Vector<ReportEntry>& entries);

// [v, ...] with each value in printf's "%g" form.
String buildNumberArray(const Vector<ReportEntry>& entries, double ReportEntry::*member);

// Fills a copy of `pageTemplate`: the ".worst" rule when missing, then the
// placeholders in their fixed order. The baseline's name gets " (baseline)".
// Placeholders the template lacks are left out.
String fillReportPage(std::string_view pageTemplate, const ReportContent& content);

}  // namespace Halvex::detail
