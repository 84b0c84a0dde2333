/*
 * Turns a ReportContent into the finished HTML page. fillReportPage copies the template, makes
 * sure a .worst style exists, then fills each placeholder, replacing the title and unit everywhere
 * and the rest once. The table body comes from buildTableRows, which uses markColumn to mark the
 * best and worst entry per value column and colours each entry's average delta against the first
 * entry, the baseline. The script arrays come from buildNamesArray and buildNumberArray in entry
 * order, so table rows and chart points line up by index.
 */
#include "timer/report_page.h"

#include <algorithm>

#include "timer/report_text.h"

namespace Halvex::detail {

namespace {
// Appended by insertWorstRule; the two leading line feeds set it apart from the rule it follows.
constexpr std::string_view kWorstRule = "\n\n.worst {\n    color: #dc2626;\n    font-weight: 600;\n}";

// Replaces the first occurrence; the template may lack the placeholder.
void replaceFirst(String& text, std::string_view placeholder, std::string_view value) {
  const auto at = text.find(placeholder);
  if (at != String::npos) text.replace(at, placeholder.size(), value);
}

// Replaces every occurrence, searching on after each inserted value so a value
// that contains the placeholder is not replaced again.
void replaceAll(String& text, std::string_view placeholder, std::string_view value) {
  for (auto at = text.find(placeholder); at != String::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

// Strictly better or worse, so the earliest entry wins among equal values.
struct ColumnMarks {
  // Indices into the entries, both starting at the first entry, so a lone entry is both best and
  // worst.
  std::size_t best = 0;
  std::size_t worst = 0;
};

ColumnMarks markColumn(const Vector<ReportEntry>& entries, double ReportEntry::*member,
                       bool higherIsBetter) {
  ColumnMarks marks;
  // Starts at 1 because entry 0 is the first candidate for both marks; each value is compared with
  // the values at the current marks.
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const double value = entries[i].*member;
    const double best = entries[marks.best].*member;
    const double worst = entries[marks.worst].*member;
    if (higherIsBetter ? value > best : value < best) marks.best = i;
    if (higherIsBetter ? value < worst : value > worst) marks.worst = i;
  }
  return marks;
}

// Order of the value cells in each row, matching the header's Fastest, Slowest, Average, Median
// and StdDev columns.
constexpr double ReportEntry::*kValueColumns[] = {&ReportEntry::fastest, &ReportEntry::slowest,
                                                  &ReportEntry::average, &ReportEntry::median,
                                                  &ReportEntry::stddev};
// Largest size_t value, used to mean no entry.
constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

// Among the entries after the baseline, the delta that improves on the baseline
// the most; none when no delta improves on it.
std::size_t deltaBestEntry(const Vector<double>& deltas, bool higherIsBetter) {
  std::size_t best = kNoEntry;
  // Index 0, the baseline, is skipped; with fewer than two entries no candidate exists.
  for (std::size_t i = 1; i < deltas.size(); ++i) {
    if (best == kNoEntry || (higherIsBetter ? deltas[i] > deltas[best] : deltas[i] < deltas[best])) {
      best = i;
    }
  }
  if (best == kNoEntry) return kNoEntry;
  // Example, lower is better: deltas {0, 5, -3, -8} pick index 3; deltas {0, 5, 2} pick index 2,
  // which does not beat the baseline, so none is returned.
  const bool beatsBaseline = higherIsBetter ? deltas[best] > 0.0 : deltas[best] < 0.0;
  return beatsBaseline ? best : kNoEntry;
}
}  // namespace

void insertWorstRule(String& page) {
  if (page.find(".worst") != String::npos) return;
  const auto bestRule = page.find(".best {");
  if (bestRule == String::npos) return;
  const auto close = page.find('}', bestRule);
  // With no closing brace after the .best rule, the new rule goes at the very start of the page.
  page.insert(close == String::npos ? 0 : close + 1, kWorstRule);
}

String formatReportValue(double value, int metric) {
  // Metric 1 gets scaled units: 2500000 shows as "2.50 M", 4200 as "4.20 K" and 950 as "950.00".
  if (metric != 1) return formatText("%.6f", value);
  if (value >= 1000000.0) return formatText("%.2f M", value / 1000000.0);
  if (value >= 1000.0) return formatText("%.2f K", value / 1000.0);
  return formatText("%.2f", value);
}

String buildTableRows(const Vector<ReportEntry>& entries, int metric) {
  String rows;
  if (entries.empty()) return rows;
  // Any nonzero metric counts as higher is better, both for the column marks and for the deltas.
  const bool higherIsBetter = metric != 0;
  ColumnMarks marks[std::size(kValueColumns)];
  for (std::size_t c = 0; c < std::size(kValueColumns); ++c) {
    marks[c] = markColumn(entries, kValueColumns[c], higherIsBetter);
  }
  // A zero (or negative) baseline average still gives finite deltas.
  const double reference = std::max(1e-6, entries[0].average);
  Vector<double> deltas;
  // Example: baseline average 200 and entry average 150 give (150 - 200) / 200 * 100 = -25
  // percent.
  for (const ReportEntry& e : entries) deltas.push_back((e.average - reference) / reference * 100.0);
  const std::size_t deltaBest = deltaBestEntry(deltas, higherIsBetter);

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ReportEntry& e = entries[i];
    rows += "<tr><td>" + escapeHtmlText(e.name) + "</td>";
    for (std::size_t c = 0; c < std::size(kValueColumns); ++c) {
      // Best is checked before worst, so in a column of equal values only the first row is marked,
      // and as best.
      if (marks[c].best == i) {
        rows += "<td class='best'>";
      } else if (marks[c].worst == i) {
        rows += "<td class='worst'>";
      } else {
        rows += "<td>";
      }
      rows += formatReportValue(e.*kValueColumns[c], metric) + "</td>";
    }
    // The baseline row always shows 0.00% and never carries a class.
    if (i == 0) {
      rows += "<td>0.00%</td>";
    } else {
      const bool worse = higherIsBetter ? deltas[i] < 0.0 : deltas[i] > 0.0;
      // A later row whose delta is exactly zero gets no class, since it neither beats nor trails
      // the baseline.
      rows += i == deltaBest ? "<td class='best'>" : worse ? "<td class='worst'>" : "<td>";
      rows += formatText("%.2f", deltas[i]) + "%</td>";
    }
    rows += "</tr>\n";
  }
  return rows;
}

String buildNamesArray(const Vector<ReportEntry>& entries) {
  String array = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) array += ", ";
    array += '"';
    array += escapeJsString(entries[i].name);
    array += '"';
  }
  return array + "]";
}

String buildNumberArray(const Vector<ReportEntry>& entries, double ReportEntry::*member) {
  String array = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) array += ", ";
    // %g keeps at most six significant digits, so the chart and CSV data can be rounder than the
    // table's six-decimal cells.
    array += formatText("%g", entries[i].*member);
  }
  return array + "]";
}

String fillReportPage(std::string_view pageTemplate, const ReportContent& content) {
  String page(pageTemplate);
  // The rule goes in before any replacement, so text inside the placeholder values cannot change
  // where it lands.
  insertWorstRule(page);
  replaceAll(page, "{{TITLE}}", escapeHtmlText(content.title));
  replaceFirst(page, "{{CPU_NAME}}", escapeHtmlText(content.cpuName));
  replaceFirst(page, "{{TIMESTAMP}}", escapeHtmlText(content.timestamp));
  replaceAll(page, "{{UNIT}}", escapeHtmlText(content.unit));
  replaceFirst(page, "{{METRIC_DIRECTION}}",
               content.metric != 0 ? "(Higher is better)" : "(Lower is better)");

  // A copy, so the baseline suffix changes only the page and not the caller's content.
  Vector<ReportEntry> entries = content.entries;
  if (!entries.empty()) entries[0].name += " (baseline)";
  replaceFirst(page, "{{TABLE_ROWS}}", buildTableRows(entries, content.metric));
  replaceFirst(page, "{{BENCH_NAMES}}", buildNamesArray(entries));
  // Always 0, the entry that just got the " (baseline)" suffix.
  replaceFirst(page, "{{BASELINE_INDEX}}", "0");
  replaceFirst(page, "{{DATA_AVERAGE}}", buildNumberArray(entries, &ReportEntry::average));
  replaceFirst(page, "{{DATA_MEDIAN}}", buildNumberArray(entries, &ReportEntry::median));
  replaceFirst(page, "{{DATA_FASTEST}}", buildNumberArray(entries, &ReportEntry::fastest));
  replaceFirst(page, "{{DATA_SLOWEST}}", buildNumberArray(entries, &ReportEntry::slowest));
  replaceFirst(page, "{{DATA_STDDEV}}", buildNumberArray(entries, &ReportEntry::stddev));
  return page;
}

}  // namespace Halvex::detail
