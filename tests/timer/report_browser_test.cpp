// The report page in a real browser without network: the page's own SVG chart
// stands in for the charting library, the metric selector redraws it, the CSV
// text is right, and caller-given names and titles stay text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "timer/report_page.h"
#include "timer/report_template.h"
#include "timer/timer.h"

namespace Halvex::detail {
namespace {

namespace fs = std::filesystem;

// SetUp skips every test when this path is not executable.
constexpr const char* kChromium = "/usr/bin/chromium";

// A string as a script expression built from character codes, so the
// expectations do not depend on the escaping under test.
std::string fromCharCodes(const std::string& text) {
  std::string codes = "String.fromCharCode(";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0) codes += ", ";
    codes += std::to_string(static_cast<unsigned char>(text[i]));
  }
  return codes + ")";
}

// Reads the whole file as bytes. It is used for Chromium's stderr log, so an unreadable file just
// gives an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Runs the page in headless Chromium with every host unresolvable and returns
// the DOM after its scripts ran.
std::string dumpDomOffline(const fs::path& page, const fs::path& work) {
  // timeout ends a browser that hangs. The resolver rule makes every host name fail, so the
  // charting library's script cannot load. A profile under the scratch directory keeps runs apart.
  // The virtual time budget lets the page's scripts and timers run before the DOM is printed, and
  // stderr goes to chromium.log for diagnosis.
  const std::string command = std::string("timeout 120 ") + kChromium +
                              " --headless --no-sandbox --disable-gpu --no-first-run"
                              " --window-size=1280,900"
                              " --disable-background-networking --disable-component-update"
                              " --disable-sync --host-resolver-rules='MAP * ~NOTFOUND'"
                              " --user-data-dir='" +
                              (work / "profile").string() +
                              "'"
                              " --virtual-time-budget=5000 --dump-dom 'file://" +
                              page.string() + "' 2>'" + (work / "chromium.log").string() + "'";
  std::string dom;
  // If the pipe cannot be opened, the DOM stays empty and verdictOfPage reports this together with
  // the log.
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) dom.append(buffer, got);
    pclose(pipe);
  }
  return dom;
}

// Runs checks in the page and leaves their verdict in a <pre id="check-verdict">
// element: "ok", or the problems found, one a line.
const char* const kCheckHarness = R"js(
function runChecks(checks) {
  const problems = [];
  const expect = (ok, what) => { if (!ok) problems.push(what); };
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
  try {
    checks(expect, same);
  } catch (error) {
    problems.push('exception: ' + error);
  }
  const verdict = document.createElement('pre');
  verdict.id = 'check-verdict';
  verdict.setAttribute('data-check', problems.length === 0 ? 'ok' : 'failed');
  verdict.textContent = problems.join('\n');
  document.body.appendChild(verdict);
}
)js";

// Checks of the page whose library could not load. They run after the page's
// own script; EXPECTED is declared just before them.
const char* const kOfflineChecks = R"js(
runChecks((expect, same) => {
  const bars = () => Array.from(document.querySelectorAll('#chart_main svg rect.bar'));

  function checkChart(key, label, values, best) {
    const columns = bars();
    expect(columns.length === values.length, key + ': ' + columns.length + ' columns');
    const scale = Number(columns[0].getAttribute('height')) / values[0];
    columns.forEach((column, i) => {
      expect(Number(column.getAttribute('data-value')) === values[i],
             key + ': column ' + i + ' value ' + column.getAttribute('data-value'));
      expect(Math.abs(Number(column.getAttribute('height')) - values[i] * scale) < 1e-6,
             key + ': column ' + i + ' height ' + column.getAttribute('height'));
      expect(column.getAttribute('fill') === (i === best ? '#1a9c57' : '#0099CC'),
             key + ': column ' + i + ' colour ' + column.getAttribute('fill'));
    });
    const title = document.querySelector('#chart_main svg .svg-chart-title');
    expect(title && title.textContent === label + ' (' + EXPECTED.unit + ')',
           key + ': title ' + (title && title.textContent));
    const categories = Array.from(document.querySelectorAll('#chart_main svg .svg-category'))
                           .map(text => text.textContent);
    expect(same(categories, EXPECTED.names), key + ': categories ' + JSON.stringify(categories));
  }

  expect(typeof Highcharts === 'undefined' || !('version' in Highcharts),
         'the real charting library loaded although offline');
  expect(Array.from(document.scripts).every(script => !script.textContent.startsWith('document.title')),
         'a name became a script element');
  expect(document.title === EXPECTED.title + ' Microbench Report', 'page title ' + document.title);
  expect(document.querySelector('h1').textContent === EXPECTED.title, 'heading');
  expect(same(benchData.names, EXPECTED.names), 'names ' + JSON.stringify(benchData.names));
  const cells = Array.from(document.querySelectorAll('tbody tr td:first-child')).map(td => td.textContent);
  expect(same(cells, EXPECTED.names), 'table names ' + JSON.stringify(cells));

  checkChart('average', 'Average', EXPECTED.average, EXPECTED.bestAverage);
  const select = document.getElementById('metricSelect');
  select.value = 'fastest';
  select.dispatchEvent(new Event('change'));
  checkChart('fastest', 'Fastest', EXPECTED.fastest, EXPECTED.bestFastest);
  expect(document.querySelector('#chart_main svg').getAttribute('data-series') === 'fastest',
         'series name after the change');

  expect(buildCsvText() === EXPECTED.csv, 'csv ' + JSON.stringify(buildCsvText()));
});
)js";

// Stand-ins for the charting library, placed before the page's script: one that
// records what the page asks of it, one that fails to draw.
const char* const kRecordingLibrary = R"js(<script>
window.Highcharts = {
  chart(container, options) {
    const record = { container: container, options: options, series: [options.series[0]], titles: [], redraws: 0 };
    Highcharts.record = record;
    return {
      get series() {
        return record.series.map((entry, i) => ({ remove() { record.series.splice(i, 1); } }));
      },
      addSeries(entry) { record.series.push(entry); },
      setTitle(title) { record.titles.push(title.text); },
      redraw() { record.redraws++; }
    };
  }
};
</script>
)js";

// Because chart() throws, the page has to catch the error and draw its own SVG chart. The same
// offline checks then apply as when no library is present at all.
const char* const kFailingLibrary = R"js(<script>
window.Highcharts = { chart() { throw new Error('cannot draw'); } };
</script>
)js";

// Checks of the page with the recording stand-in library.
const char* const kLibraryChecks = R"js(
runChecks((expect, same) => {
  const markup = text => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  const points = (values, best) => values.map((y, i) => ({ y: y, color: i === best ? '#1a9c57' : '#0099CC' }));
  const record = Highcharts.record;
  expect(record && record.container === 'chart_main', 'chart container');
  const o = record.options;
  expect(o.chart.type === 'column' && o.chart.backgroundColor === 'transparent', 'chart kind');
  expect(o.title.text === markup('Average (' + EXPECTED.unit + ')'), 'title ' + o.title.text);
  expect(o.yAxis.title.text === markup(EXPECTED.unit), 'axis title ' + o.yAxis.title.text);
  expect(same(o.xAxis.categories, EXPECTED.names.map(markup)), 'categories ' + JSON.stringify(o.xAxis.categories));
  expect(o.series.length === 1 && o.series[0].name === 'Average', 'first series name');
  expect(same(o.series[0].data, points(EXPECTED.average, EXPECTED.bestAverage)),
         'first series ' + JSON.stringify(o.series[0].data));
  expect(document.querySelector('#chart_main svg') === null, 'the built-in chart was drawn as well');

  const select = document.getElementById('metricSelect');
  select.value = 'fastest';
  select.dispatchEvent(new Event('change'));
  expect(record.series.length === 1 && record.series[0].name === 'fastest',
         'series after the change ' + JSON.stringify(record.series.map(entry => entry.name)));
  expect(same(record.series[0].data, points(EXPECTED.fastest, EXPECTED.bestFastest)),
         'fastest series ' + JSON.stringify(record.series[0].data));
  expect(record.titles[record.titles.length - 1] === markup('Fastest (' + EXPECTED.unit + ')'),
         'title after the change ' + JSON.stringify(record.titles));
  expect(record.redraws > 0, 'no redraw');
});
)js";

class ReportInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kChromium, X_OK) != 0) {
      GTEST_SKIP() << "chromium is not installed at " << kChromium
                   << ": the report page was NOT checked in a browser";
    }
    // A scratch directory is created for each test and removed in TearDown.
    work = Halvex::testing::scratchPath("browser");
    fs::create_directories(work);
  }
  void TearDown() override {
    // work is still empty when SetUp skipped before setting it, so nothing is removed then.
    if (!work.empty()) fs::remove_all(work);
  }

  // The page with caller-given texts that need escaping everywhere they stand.
  static std::string filledPage() {
    ReportContent content;
    content.title = kTitle;
    content.cpuName = "Test CPU";
    content.timestamp = "2025-01-02 03:04:05";
    content.unit = kUnit;
    content.metric = MB_THROUGHPUT;
    content.entries = {
        {"alpha \"quoted\"", 1800000, 2200000, 2000000, 2000000, 12345.5},
        {"b<tag> & 'single'", 1400000, 1600000, 1500000, 1500000, 0.125},
        {"</script><script>document.title='pwned'</script>", 200, 300, 250.5, 250, 10},
        {"back\\slash {{UNIT}}", 125.25, 4000000, 3000000, 3000000, 0},
    };
    const String page = fillReportPage(microbenchReportTemplate(), content);
    return std::string(page.data(), page.size());
  }

  // Expectations for the page above, followed by `checks`, as one script.
  static std::string checkScript(const char* checks) {
    // The page appends " (baseline)" to the first entry's name, so the expectations do as well.
    const std::string names[] = {"alpha \"quoted\" (baseline)", "b<tag> & 'single'",
                                 "</script><script>document.title='pwned'</script>",
                                 "back\\slash {{UNIT}}"};
    // Numbers appear in their shortest forms, such as 2000000 and 250.5, and names are written
    // unquoted.
    const std::string csv =
        "Bench,Fastest,Slowest,Average,Median,StdDev\n"
        "alpha \"quoted\" (baseline),1800000,2200000,2000000,2000000,12345.5\n"
        "b<tag> & 'single',1400000,1600000,1500000,1500000,0.125\n"
        "</script><script>document.title='pwned'</script>,200,300,250.5,250,10\n"
        "back\\slash {{UNIT}},125.25,4000000,3000000,3000000,0\n";
    // Every caller text in EXPECTED is built from character codes, so a fault in the page's
    // escaping cannot also corrupt the expectations. The harness defines runChecks, and the given
    // checks call it after EXPECTED is declared.
    std::string script = std::string("<script>\n") + kCheckHarness + "const EXPECTED = {\n  names: [";
    for (const std::string& name : names) script += fromCharCodes(name) + ", ";
    script += "],\n  unit: " + fromCharCodes(kUnit) + ",\n  title: " + fromCharCodes(kTitle) +
              ",\n  average: [2000000, 1500000, 250.5, 3000000], bestAverage: 2," +
              "\n  fastest: [1800000, 1400000, 200, 125.25], bestFastest: 3," +
              "\n  csv: " + fromCharCodes(csv) + "\n};\n" + checks + "</script>\n";
    return script;
  }

  // Loads the page offline with `library` standing in for the charting library
  // (nothing: it cannot load) and returns the problems the checks found, or "ok".
  std::string verdictOf(const std::string& library, const char* checks) {
    return verdictOfPage(filledPage(), library, checkScript(checks));
  }

  std::string verdictOfPage(std::string page, const std::string& library,
                            const std::string& script) {
    const auto pageScript = page.find("<script>\r\nconst benchData");
    if (pageScript == std::string::npos) return "the page script is missing";
    page.insert(pageScript, library);
    const fs::path file = work / "report.html";
    {
      std::ofstream out(file, std::ios::binary);
      // The check script goes after the page, so it runs once the page's own script has run.
      out << page << script;
    }
    const std::string dom = dumpDomOffline(file, work);
    // An empty DOM means the browser did not start or printed nothing.
    if (dom.empty())
      return "chromium printed nothing; its log:\n" + readFile(work / "chromium.log");
    const auto verdict = dom.find("id=\"check-verdict\"");
    // No verdict element means the check script never ran, for example because page text ended its
    // script element early; the whole DOM is returned to show why.
    if (verdict == std::string::npos) return "the checks did not run; DOM:\n" + dom;
    // Only the opening tag is searched for data-check="ok", so problem text inside the element
    // cannot be mistaken for it. Otherwise the problems up to </pre> are returned.
    const std::string openingTag = dom.substr(verdict, dom.find('>', verdict) - verdict);
    if (openingTag.find("data-check=\"ok\"") != std::string::npos) return "ok";
    return "problems found in the browser:\n" +
           dom.substr(verdict, dom.find("</pre>", verdict) - verdict);
  }

  // Title and unit hold characters that need escaping both in HTML text and in script strings.
  static constexpr const char* kTitle = "Bench \"A\" & <B>";
  static constexpr const char* kUnit = "ops/s & <more>";
  fs::path work;
};

// Seven entries whose names run to hundreds of characters, most without a
// space, and values far beyond G, as a caller may give them.
ReportContent longNamesContent(std::vector<std::string>& names) {
  names = {std::string(300, 'W'),
           "short",
           std::string(120, 'm') + " " + std::string(90, 'i'),
           std::string(250, 'x') + "_" + std::string(250, 'y'),
           "words of a long name that wraps at its spaces again and again and again",
           std::string(64, '8'),
           "Standard rand()"};
  ReportContent content;
  content.title = std::string(400, 'T');
  content.cpuName = "Test CPU";
  content.timestamp = "2025-01-02 03:04:05";
  content.unit = "ops/s";
  content.metric = MB_THROUGHPUT;
  // The averages reach 5e15, which the checks expect to see on axis ticks in P. The 1e3 entry sits
  // among values twelve orders of magnitude larger.
  const double averages[] = {5e15, 1e3, 2.5e15, 1e15, 7e14, 4e15, 3e15};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const double a = averages[i];
    // slowest tops out at 3e12 ("T"), stddev at 3e21 (exponent form)
    content.entries.push_back(
        {names[i].c_str(), a, 3e12 * double(i + 1) / 7, a, a, 3e21 * double(i + 1) / 7});
  }
  return content;
}

// Checks of the long-names page drawn by its own chart.
const char* const kLongNameChecks = R"js(
runChecks((expect, same) => {
  const root = document.documentElement;
  expect(root.scrollWidth <= root.clientWidth, 'the page is wider than the window: ' + root.scrollWidth);
  const table = document.querySelector('table');
  expect(table.getBoundingClientRect().right <= root.clientWidth, 'the table runs past the window');
  const cells = Array.from(document.querySelectorAll('tbody tr td:first-child'));
  cells.forEach((cell, i) => {
    expect(cell.title === EXPECTED.names[i], 'table cell ' + i + ' hover text ' + cell.title.length);
    expect(cell.getBoundingClientRect().width <= 0.5 * root.clientWidth, 'table cell ' + i + ' is too wide');
    const lineHeight = 1.5 * parseFloat(getComputedStyle(cell).fontSize);
    expect(cell.firstElementChild && cell.firstElementChild.getBoundingClientRect().height <= 3 * lineHeight,
           'table cell ' + i + ' shows more than three lines');
  });

  function checkLabels(what) {
    const groups = Array.from(document.querySelectorAll('#chart_main svg .svg-category-label'));
    expect(groups.length === EXPECTED.names.length, what + ': ' + groups.length + ' labels');
    const boxes = groups.map(g => g.querySelector('.svg-category').getBBox());
    groups.forEach((g, i) => {
      expect(g.querySelector('title').textContent === EXPECTED.names[i], what + ': hover text ' + i);
      const lines = g.querySelectorAll('.svg-category tspan').length;
      expect(lines >= 1 && lines <= 3, what + ': label ' + i + ' has ' + lines + ' lines');
      if (i > 0) {
        expect(boxes[i - 1].x + boxes[i - 1].width <= boxes[i].x + 0.5,
               what + ': labels ' + (i - 1) + ' and ' + i + ' overlap ' + JSON.stringify([boxes[i - 1], boxes[i]]));
      }
    });
    const svgBox = document.querySelector('#chart_main svg').getBBox();
    expect(svgBox.x >= -0.5 && svgBox.x + svgBox.width <= 800.5, what + ': drawing leaves the chart ' + JSON.stringify(svgBox));
    const shown = groups.map(g => g.querySelector('.svg-category').textContent);
    expect(shown[1] === 'short' && shown[6] === 'Standard rand()', what + ': short names changed ' + JSON.stringify(shown));
    expect(shown[0].endsWith('…') && shown[0].length < 60, what + ': a 300-character name is not shortened');
  }
  function ticks() {
    return Array.from(document.querySelectorAll('#chart_main svg text'))
                .filter(t => t.getAttribute('text-anchor') === 'end').map(t => t.textContent);
  }
  const select = document.getElementById('metricSelect');
  checkLabels('average');
  expect(JSON.stringify(ticks()) === JSON.stringify(['0', '2P', '4P', '6P', '8P']), 'average ticks ' + JSON.stringify(ticks()));
  select.value = 'slowest';
  select.dispatchEvent(new Event('change'));
  checkLabels('slowest');
  expect(JSON.stringify(ticks()) === JSON.stringify(['0', '1T', '2T', '3T', '4T']), 'slowest ticks ' + JSON.stringify(ticks()));
  select.value = 'stddev';
  select.dispatchEvent(new Event('change'));
  expect(JSON.stringify(ticks()) === JSON.stringify(['0', '1.00e+21', '2.00e+21', '3.00e+21', '4.00e+21']),
         'stddev ticks ' + JSON.stringify(ticks()));
});
)js";

// Checks of the long-names page with the recording stand-in library: its axis
// labels are shortened the same way, the categories keep the whole names.
const char* const kLongNameLibraryChecks = R"js(
runChecks((expect, same) => {
  const labels = Highcharts.record.options.xAxis.labels;
  const shown = EXPECTED.names.map((name, i) => labels.formatter.call({ pos: i, value: name }));
  expect(shown[0] === 'W'.repeat(59) + '…', 'long label ' + shown[0]);
  expect(shown[1] === 'short' && shown[6] === 'Standard rand()', 'short labels ' + JSON.stringify(shown));
  expect(shown.every(text => text.length <= 60), 'a label longer than 60 characters');
  expect(JSON.stringify(Highcharts.record.options.xAxis.categories) === JSON.stringify(EXPECTED.names),
         'categories lost their whole names');
});
)js";

// The page is built once and checked twice: drawn by its own chart, then with the recording
// library, whose label formatter must shorten names to at most 60 characters. names[0] gets "
// (baseline)" only after the page is built, because the page adds it to the first entry.
TEST_F(ReportInBrowser, LongNamesWrapOrShortenWithTheWholeNameOnHover) {
  std::vector<std::string> names;
  const String page = fillReportPage(microbenchReportTemplate(), longNamesContent(names));
  names[0] += " (baseline)";
  // Only the names are needed by both check scripts, so EXPECTED holds just those here.
  std::string script = std::string("<script>\n") + kCheckHarness + "const EXPECTED = { names: [";
  for (const std::string& name : names) script += fromCharCodes(name) + ", ";
  script += "] };\n";
  EXPECT_EQ(verdictOfPage(std::string(page.data(), page.size()), "",
                          script + kLongNameChecks + "</script>\n"),
            "ok");
  EXPECT_EQ(verdictOfPage(std::string(page.data(), page.size()), kRecordingLibrary,
                          script + kLongNameLibraryChecks + "</script>\n"),
            "ok");
}

// With no library script inserted and the network blocked, the page must draw its SVG chart,
// switch it to another metric on a change of the selector, and build the expected CSV text.
TEST_F(ReportInBrowser, WithoutTheLibraryThePageDrawsItsOwnChartAndExportsCsv) {
  EXPECT_EQ(verdictOf("", kOfflineChecks), "ok");
}

TEST_F(ReportInBrowser, FailingLibraryFallsBackToTheOwnChart) {
  EXPECT_EQ(verdictOf(kFailingLibrary, kOfflineChecks), "ok");
}

TEST_F(ReportInBrowser, TheLibraryGetsTheSameChartAndItsUpdates) {
  EXPECT_EQ(verdictOf(kRecordingLibrary, kLibraryChecks), "ok");
}

}  // namespace
}  // namespace Halvex::detail
