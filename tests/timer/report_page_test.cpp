// The report page built from chosen numbers: marks, deltas, arrays, escaping,
// placeholders, the file name and the built-in template.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/version.h"
#include "timer/report_page.h"
#include "timer/report_template.h"
#include "timer/report_text.h"
#include "timer/timer.h"

namespace Halvex::detail {
namespace {

// Kit strings compared as standard strings.
std::string str(const String& text) { return std::string(text.data(), text.size()); }

// These build the expected cells: a best cell, a worst cell and an unmarked cell.
std::string best(const std::string& text) { return "<td class='best'>" + text + "</td>"; }
std::string worst(const std::string& text) { return "<td class='worst'>" + text + "</td>"; }
std::string plain(const std::string& text) { return "<td>" + text + "</td>"; }
// A row starts with an unmarked name cell, and each row ends with a line feed.
std::string row(const std::string& name, const std::vector<std::string>& cells) {
  std::string text = "<tr><td>" + name + "</td>";
  for (const std::string& cell : cells) text += cell;
  return text + "</tr>\n";
}
// An entry whose five values are all `value`.
ReportEntry flat(const char* name, double value) { return {name, value, value, value, value, value}; }

// One table case: the metric decides the direction and the number format, and expected is the
// exact markup of all rows.
struct RowsCase {
  const char* label;
  int metric;
  std::vector<ReportEntry> entries;
  std::string expected;
};

// The first entry is the baseline. Each value column marks a best and a worst, and the last column
// is the average's change against the baseline in percent, for example (1.5e6 - 2e6) / 2e6 =
// -25.00%. A baseline average of 0 is replaced by 1e-6: (1 - 1e-6) / 1e-6 × 100 = 99999900.00%.
// Throughput uses K and M forms, so 999999 stays 1000.00 K. Latency and other metrics show six
// decimals.
TEST(ReportRows, MarksAndDeltas) {
  const RowsCase cases[] = {
      {"throughput: the lower baseline-relative average is worst",
       MB_THROUGHPUT,
       {{"A", 1.9e6, 2.1e6, 2e6, 2e6, 5000}, {"B", 1.4e6, 1.6e6, 1.5e6, 1.5e6, 250}},
       row("A", {best("1.90 M"), best("2.10 M"), best("2.00 M"), best("2.00 M"), best("5.00 K"),
                 plain("0.00%")}) +
           row("B", {worst("1.40 M"), worst("1.60 M"), worst("1.50 M"), worst("1.50 M"),
                     worst("250.00"), worst("-25.00%")})},
      {"latency: smallest is best, ties go to the earliest, a rise is worst",
       MB_LATENCY,
       {{"base", 1.5, 2.5, 2.0, 2.0, 0.25},
        {"x<&>\"'", 1.0, 3.0, 1.5, 1.75, 0.5},
        {"y", 2.0, 2.0, 3.0, 2.0, 0.25}},
       row("base", {plain("1.500000"), plain("2.500000"), plain("2.000000"), worst("2.000000"),
                    best("0.250000"), plain("0.00%")}) +
           row("x&lt;&amp;&gt;&quot;&#39;", {best("1.000000"), worst("3.000000"), best("1.500000"),
                                               best("1.750000"), worst("0.500000"), best("-25.00%")}) +
           row("y", {worst("2.000000"), best("2.000000"), worst("3.000000"), plain("2.000000"),
                     plain("0.250000"), worst("50.00%")})},
      {"a single entry is best everywhere; compact number forms",
       MB_THROUGHPUT,
       {{"solo", 999.994, 1000, 999999, 1e6, 0}},
       row("solo", {best("999.99"), best("1.00 K"), best("1000.00 K"), best("1.00 M"), best("0.00"),
                    plain("0.00%")})},
      {"no entry beats the baseline: no best delta",
       MB_THROUGHPUT,
       {flat("base", 100), flat("m", 90), flat("w", 80)},
       row("base", {best("100.00"), best("100.00"), best("100.00"), best("100.00"), best("100.00"),
                    plain("0.00%")}) +
           row("m", {plain("90.00"), plain("90.00"), plain("90.00"), plain("90.00"), plain("90.00"),
                     worst("-10.00%")}) +
           row("w", {worst("80.00"), worst("80.00"), worst("80.00"), worst("80.00"), worst("80.00"),
                     worst("-20.00%")})},
      {"the best delta is the first of the largest",
       MB_THROUGHPUT,
       {flat("base", 100), flat("a", 150), flat("b", 200), flat("c", 200)},
       row("base", {worst("100.00"), worst("100.00"), worst("100.00"), worst("100.00"),
                    worst("100.00"), plain("0.00%")}) +
           row("a", {plain("150.00"), plain("150.00"), plain("150.00"), plain("150.00"),
                     plain("150.00"), plain("50.00%")}) +
           row("b", {best("200.00"), best("200.00"), best("200.00"), best("200.00"), best("200.00"),
                     best("100.00%")}) +
           row("c", {plain("200.00"), plain("200.00"), plain("200.00"), plain("200.00"),
                     plain("200.00"), plain("100.00%")})},
      {"a baseline without runs is measured against 1e-6",
       MB_THROUGHPUT,
       {flat("empty", 0), flat("one", 1)},
       row("empty", {worst("0.00"), worst("0.00"), worst("0.00"), worst("0.00"), worst("0.00"),
                     plain("0.00%")}) +
           row("one", {best("1.00"), best("1.00"), best("1.00"), best("1.00"), best("1.00"),
                       best("99999900.00%")})},
      {"metrics other than 0 and 1: higher is better, six decimals",
       2,
       {flat("p", 1500), flat("q", 2500)},
       row("p", {worst("1500.000000"), worst("1500.000000"), worst("1500.000000"),
                 worst("1500.000000"), worst("1500.000000"), plain("0.00%")}) +
           row("q", {best("2500.000000"), best("2500.000000"), best("2500.000000"),
                     best("2500.000000"), best("2500.000000"), best("66.67%")})},
  };
  for (const RowsCase& c : cases) {
    const Vector<ReportEntry> entries(c.entries.begin(), c.entries.end());
    // The label is printed with a failure, so the failing case can be told apart.
    EXPECT_EQ(str(buildTableRows(entries, c.metric)), c.expected) << c.label;
  }
}

// Names become script string literals in which quotes and backslashes are escaped and "</" becomes
// "<\/". Numbers use the %g form with six significant digits, so 456789012 becomes 4.56789e+08. An
// empty list gives "[]".
TEST(ReportArrays, NamesAreScriptStringsAndNumbersUseG) {
  const Vector<ReportEntry> entries = {{"q\"uote", 456789012, 0, 0.5, 0, 0},
                                       {"</script>", 2e6, 0, 0, 0, 0},
                                       {"back\\slash", 0, 0, 0, 0, 0}};
  EXPECT_EQ(str(buildNamesArray(entries)), R"(["q\"uote", "<\/script>", "back\\slash"])");
  EXPECT_EQ(str(buildNumberArray(entries, &ReportEntry::fastest)), "[4.56789e+08, 2e+06, 0]");
  EXPECT_EQ(str(buildNumberArray(entries, &ReportEntry::average)), "[0.5, 0, 0]");
  EXPECT_EQ(str(buildNamesArray({})), "[]");
}

// Every opening brace becomes &#123;, so a caller's text cannot form a placeholder that a later
// fill would replace. UTF-8 bytes pass through unchanged.
TEST(ReportEscaping, HtmlText) {
  EXPECT_EQ(str(escapeHtmlText("Tom & \"Jerry\" <b>'s</b>")),
            "Tom &amp; &quot;Jerry&quot; &lt;b&gt;&#39;s&lt;/b&gt;");
  EXPECT_EQ(str(escapeHtmlText("{{TITLE}}")), "&#123;&#123;TITLE}}") << "cannot form a placeholder";
  EXPECT_EQ(str(escapeHtmlText("plain ops/s \xC3\xA9")), "plain ops/s \xC3\xA9");
}

TEST(ReportEscaping, ScriptString) {
  const struct {
    std::string raw;
    std::string escaped;
  } cases[] = {
      {"a\"b'c", R"(a\"b\'c)"},
      {"</script><script>alert(1)</script>", R"(<\/script><script>alert(1)<\/script>)"},
      {"<!-- x", R"(<\!-- x)"},
      {"a<b", "a<b"},
      {"back\\slash", R"(back\\slash)"},
      {"line\nfeed\rtab\t", R"(line\nfeed\rtab\t)"},
      {std::string("nul\0bell\x07", 9), R"(nul\u0000bell\u0007)"},
      {"sep\xE2\x80\xA8par\xE2\x80\xA9", R"(sep\u2028par\u2029)"},
      {"caf\xC3\xA9 \xE2\x80\x94", "caf\xC3\xA9 \xE2\x80\x94"},
      {"{{DATA_AVERAGE}}", R"(\x7B\x7BDATA_AVERAGE}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(str(escapeJsString(c.raw)), c.escaped) << c.raw;
}

// As the cases show, each space becomes an underscore and every other character outside letters
// and digits is dropped, including hyphens, slashes, underscores and non-ASCII bytes. "!!! ..."
// keeps only its space. A result with nothing left becomes "Report".
TEST(ReportFileName, CleanedTitleAndTimeStamps) {
  const struct {
    const char* title;
    const char* cleaned;
  } cases[] = {
      {"Random Number Generator Speed Comparison", "Random_Number_Generator_Speed_Comparison"},
      {"a-b  c/d_e", "ab__cde"},
      {"!!! ...", "_"},
      {"!?.", "Report"},
      {"", "Report"},
      {"caf\xC3\xA9 2", "caf_2"},
  };
  for (const auto& c : cases) EXPECT_EQ(str(cleanedReportTitle(c.title)), c.cleaned) << c.title;

  // Only the fields the names use are set; the file name takes the compact YYYYMMDD_HHMMSS form
  // and the timestamp the readable one.
  std::tm when{};
  when.tm_year = 2025 - 1900;
  when.tm_mon = 0;
  when.tm_mday = 2;
  when.tm_hour = 3;
  when.tm_min = 4;
  when.tm_sec = 5;
  EXPECT_EQ(str(reportFileName("Random Number Generator Speed Comparison", when)),
            "Microbench_Random_Number_Generator_Speed_Comparison_20250102_030405.html");
  EXPECT_EQ(str(reportFileName("<>", when)), "Microbench_Report_20250102_030405.html");
  EXPECT_EQ(str(reportTimestamp(when)), "2025-01-02 03:04:05");
}

TEST(ReportTemplate, WorstRuleIsInsertedOnlyWhenMissing) {
  const std::string rule = "\n\n.worst {\n    color: #dc2626;\n    font-weight: 600;\n}";
  // The size is checked so that a change to the rule text cannot go unnoticed in the cases below.
  ASSERT_EQ(rule.size(), 54u);
  // As the cases show, the rule is inserted only when ".best {" occurs and ".worst" does not. It
  // goes after the first closing brace that follows, or at the very start when no brace follows.
  // ".best{" without a space and ".bestish" do not count.
  const struct {
    std::string page;
    std::string expected;
  } cases[] = {
      {"td {x}\n.best {\n    color: green;\n}\nfooter {}",
       "td {x}\n.best {\n    color: green;\n}" + rule + "\nfooter {}"},
      {"a {} .best { no end", rule + "a {} .best { no end"},
      {".best { a } .worst { b }", ".best { a } .worst { b }"},
      {".worst-case {} .best {a}", ".worst-case {} .best {a}"},
      {".best{a} .bestish {b}", ".best{a} .bestish {b}"},
      {"no rules at all", "no rules at all"},
  };
  for (const auto& c : cases) {
    String page(c.page);
    insertWorstRule(page);
    EXPECT_EQ(str(page), c.expected) << c.page;
  }
}

// Each placeholder is replaced at its first occurrence only, in a fixed order. The title is
// escaped before later placeholders are filled, so its {{TABLE_ROWS}} stays text and the real one
// is filled at its own place. The first entry gets " (baseline)", with BASELINE_INDEX 0. m's
// average change is (4 - 2) / 2 = 100.00%, which is worst for latency.
TEST(ReportTemplate, PlaceholdersAreFilledInOrderAndOnce) {
  const std::string pageTemplate =
      "<title>{{TITLE}}</title><h1>{{TITLE}}</h1>|{{CPU_NAME}}{{CPU_NAME}}|{{TIMESTAMP}}{{TIMESTAMP}}"
      "|{{UNIT}}/{{UNIT}}|{{METRIC_DIRECTION}}{{METRIC_DIRECTION}}|{{TABLE_ROWS}}{{TABLE_ROWS}}"
      "|{{BENCH_NAMES}}{{BENCH_NAMES}}|{{BASELINE_INDEX}}{{BASELINE_INDEX}}"
      "|{{DATA_AVERAGE}}{{DATA_AVERAGE}}|{{DATA_MEDIAN}}|{{DATA_FASTEST}}|{{DATA_SLOWEST}}";
  ReportContent content;
  content.title = "{{TABLE_ROWS}} & <i>";
  content.cpuName = "CPU <x>";
  content.timestamp = "2025-01-02 03:04:05";
  content.unit = "ms";
  content.metric = MB_LATENCY;
  content.entries = {{"n</script>", 1, 3, 2, 2.5, 0.5}, {"m", 4, 4, 4, 4, 0}};

  EXPECT_EQ(str(fillReportPage(pageTemplate, content)),
            "<title>&#123;&#123;TABLE_ROWS}} &amp; &lt;i&gt;</title>"
            "<h1>&#123;&#123;TABLE_ROWS}} &amp; &lt;i&gt;</h1>"
            "|CPU &lt;x&gt;{{CPU_NAME}}|2025-01-02 03:04:05{{TIMESTAMP}}|ms/ms"
            "|(Lower is better){{METRIC_DIRECTION}}|" +
                row("n&lt;/script&gt; (baseline)", {best("1.000000"), best("3.000000"),
                                                     best("2.000000"), best("2.500000"),
                                                     worst("0.500000"), plain("0.00%")}) +
                row("m", {worst("4.000000"), worst("4.000000"), worst("4.000000"),
                          worst("4.000000"), best("0.000000"), worst("100.00%")}) +
                "{{TABLE_ROWS}}"
                R"js(|["n<\/script> (baseline)", "m"]{{BENCH_NAMES}}|0{{BASELINE_INDEX}})js"
                "|[2, 4]{{DATA_AVERAGE}}|[2.5, 4]|[1, 4]|[3, 4]");

  // Filling also adds the .worst rule after the .best block, and throughput reads "Higher is
  // better".
  content.metric = MB_THROUGHPUT;
  EXPECT_EQ(str(fillReportPage("{{METRIC_DIRECTION}} .best {x}", content)),
            "(Higher is better) .best {x}\n\n.worst {\n    color: #dc2626;\n    font-weight: 600;\n}");
}

// The built-in page must use CRLF for every line break, which the script search in the browser
// test relies on. It must have over 100 lines and contain every placeholder and fixed element.
// Filled with one entry, it must have no "{{" left.
TEST(ReportTemplate, BuiltInPageIsOneCrLfDocumentWithEveryPlaceholder) {
  const std::string page(microbenchReportTemplate());
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\r\n<html lang=\"en\">\r\n", 0), 0u);
  std::size_t lineFeeds = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] != '\n') continue;
    ++lineFeeds;
    ASSERT_TRUE(i > 0 && page[i - 1] == '\r') << "bare LF at offset " << i;
  }
  EXPECT_GT(lineFeeds, 100u);
  for (const char* needle :
       {"{{TITLE}} Microbench Report</title>", "<h1>{{TITLE}}</h1>", "{{CPU_NAME}}", "{{TIMESTAMP}}",
        "{{UNIT}}", "{{METRIC_DIRECTION}}", "{{TABLE_ROWS}}", "{{BENCH_NAMES}}", "{{BASELINE_INDEX}}",
        "{{DATA_AVERAGE}}", "{{DATA_MEDIAN}}", "{{DATA_FASTEST}}", "{{DATA_SLOWEST}}",
        "{{DATA_STDDEV}}", "id=\"metricSelect\"", "id=\"chart_main\"", ".worst {", ".best {",
        "<script src=\"https://code.highcharts.com/", "Export all metrics (CSV)",
        "'microbench.csv'", "Avg \xCE\x94 vs Baseline (%)", "rel=\"noopener noreferrer\""}) {
    EXPECT_NE(page.find(needle), std::string::npos) << needle;
  }
  // kHomePage comes from the kit's version header, so the footer link follows it.
  EXPECT_NE(page.find(std::string("href=\"") + kHomePage + "\""), std::string::npos)
      << "the footer links the kit's home page";

  ReportContent content;
  content.title = "t";
  content.unit = "ops/s";
  content.metric = MB_THROUGHPUT;
  content.entries = {{"only", 1, 2, 3, 4, 5}};
  EXPECT_EQ(str(fillReportPage(page, content)).find("{{"), std::string::npos) << "all filled";
}

}  // namespace
}  // namespace Halvex::detail
