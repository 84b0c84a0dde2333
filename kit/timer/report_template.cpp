/*
 * Holds the report page as a compile-time constant and hands it out as a string_view for
 * fillReportPage to fill. The page is a self-contained HTML document with {{...}} placeholders for
 * the title, CPU name, timestamp, unit, direction text, table rows and the script's data arrays.
 * Its script draws a column chart of one chosen metric, through the charting library when it loads
 * and can draw, and otherwise as hand-built SVG with wrapped labels and a rounded value axis. It
 * also clamps table names to three lines and exports every metric as CSV. The text is written with
 * LF line ends and converted to CR LF by constexpr functions, so no conversion runs at start-up.
 */
#include "timer/report_template.h"

#include <array>
#include <cstddef>

namespace Halvex::detail {

namespace {
// Written with LF line ends for readability; the page carries CR LF, converted
// at compile time below.
constexpr char kPageWithLf[] = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{{TITLE}} Microbench Report</title>
<script src="https://code.highcharts.com/highcharts.js"></script>
<style>
:root {
    --blue-main: #0099CC;
    --blue-soft: #8CC8F0;
    --blue-deep: #50A0C8;
    --purple-accent: #C80196;
    --gray-neutral: #808080;
    --bg-main: #e9eef3;
    --bg-card: #f4f7fa;
    --bg-card-strong: #ffffff;
    --border-soft: #d0dbe5;
    --text-main: #1f2937;
    --text-muted: #5e6b78;
    --green-best: #1a9c57;
    --red-worst: #c93535;
}
body {
    margin: 32px;
    font-family: system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif;
    background: var(--bg-main);
    color: var(--text-main);
}
h1 {
    margin: 0 0 8px;
    font-size: 26px;
    overflow-wrap: anywhere;
}
.meta {
    color: var(--text-muted);
    margin-bottom: 24px;
}
.meta-line {
    font-size: 14px;
    line-height: 1.7;
}
.unit-badge {
    display: inline-block;
    margin-left: 8px;
    padding: 1px 10px;
    border-radius: 999px;
    background: var(--blue-soft);
    color: var(--text-main);
    font-size: 12px;
    font-weight: 600;
}
.chart-card {
    background: var(--bg-card);
    border: 1px solid var(--border-soft);
    border-radius: 12px;
    box-shadow: 0 4px 14px rgba(31, 41, 55, 0.08);
    padding: 16px 20px 12px;
    margin-bottom: 28px;
}
.chart-header {
    display: flex;
    flex-wrap: wrap;
    align-items: center;
    justify-content: space-between;
    gap: 12px;
}
.chart-title {
    font-size: 18px;
    font-weight: 600;
    color: var(--blue-deep);
}
.chart-subtitle {
    margin: 6px 0 10px;
    font-size: 13px;
    color: var(--text-muted);
}
.chart-controls {
    display: flex;
    align-items: center;
    gap: 8px;
    font-size: 14px;
}
.chart-controls select {
    padding: 4px 8px;
    border: 1px solid var(--border-soft);
    border-radius: 6px;
    background: var(--bg-card-strong);
}
.export-controls button {
    padding: 6px 12px;
    border: none;
    border-radius: 6px;
    background: var(--blue-main);
    color: #ffffff;
    font-size: 13px;
    cursor: pointer;
}
.export-controls button:hover {
    background: var(--blue-deep);
}
#chart_main {
    width: 100%;
    height: 360px;
}
table {
    width: 100%;
    border-collapse: collapse;
    background: var(--bg-card-strong);
    border: 1px solid var(--border-soft);
    font-size: 14px;
}
th, td {
    padding: 8px 10px;
    text-align: center;
    border-bottom: 1px solid var(--border-soft);
}
th:first-child, td:first-child {
    text-align: left;
}
/* A long name breaks anywhere rather than widening the page, shows at most
   three lines ending in an ellipsis, and the whole name on hover. */
td:first-child {
    min-width: 10ch;
    max-width: 40ch;
    overflow-wrap: anywhere;
}
.bench-name {
    display: -webkit-box;
    -webkit-box-orient: vertical;
    -webkit-line-clamp: 3;
    line-clamp: 3;
    overflow: hidden;
}
td + td {
    white-space: nowrap;
}
thead th {
    background: #dcecf8;
    color: var(--text-main);
    font-weight: 600;
}
tbody tr:nth-child(even) {
    background: var(--bg-card);
}
tbody tr:hover {
    background: #e3f1fb;
}
.best {
    color: var(--green-best);
    font-weight: 600;
}
.worst {
    color: var(--red-worst);
    font-weight: 600;
}
tbody tr:hover .best {
    background: rgba(26, 156, 87, 0.12);
}
tbody tr:hover .worst {
    background: rgba(201, 53, 53, 0.12);
}
footer {
    margin-top: 24px;
    text-align: center;
    font-size: 12px;
    color: var(--gray-neutral);
}
footer a {
    color: var(--purple-accent);
}
</style>
</head>
<body>
<h1>{{TITLE}}</h1>
<div class="meta">
    <div class="meta-line">{{CPU_NAME}}<br>| {{TIMESTAMP}} <span class="unit-badge" id="unitBadge">{{UNIT}}</span></div>
</div>
<div class="chart-card">
    <div class="chart-header">
        <div class="chart-title">Benchmark comparison</div>
        <div class="chart-controls">
            <label for="metricSelect">Chart metric</label>
            <select id="metricSelect">
                <option value="average" selected>Average</option>
                <option value="median">Median</option>
                <option value="fastest">Fastest</option>
                <option value="slowest">Slowest</option>
                <option value="stddev">StdDev</option>
            </select>
            <div class="export-controls">
                <button type="button" onclick="exportCSV()">Export all metrics (CSV)</button>
            </div>
        </div>
    </div>
    <div class="chart-subtitle">{{METRIC_DIRECTION}}</div>
    <div id="chart_main"></div>
</div>
<table>
    <thead>
        <tr><th>Bench</th><th>Fastest ({{UNIT}})</th><th>Slowest ({{UNIT}})</th><th>Average ({{UNIT}})</th><th>Median ({{UNIT}})</th><th>StdDev ({{UNIT}})</th><th>Avg Δ vs Baseline (%)</th></tr>
    </thead>
    <tbody>
{{TABLE_ROWS}}    </tbody>
</table>
<footer>Generated by <a href="https://halvex-gdk.example/" target="_blank" rel="noopener noreferrer">Halvex GDK</a> Microbench</footer>
<script>
const benchData = {
    names: {{BENCH_NAMES}},
    average: {{DATA_AVERAGE}},
    median: {{DATA_MEDIAN}},
    fastest: {{DATA_FASTEST}},
    slowest: {{DATA_SLOWEST}},
    stddev: {{DATA_STDDEV}},
    baseline: {{BASELINE_INDEX}}
};
const BEST_COLOUR = '#1a9c57';
const OTHER_COLOUR = '#0099CC';
// The unit is read back from the page, where it stands as escaped text.
const unitText = document.getElementById('unitBadge').textContent;

// Index of the smallest value; the first one on ties.
function bestIndex(values) {
    let best = 0;
    for (let i = 1; i < values.length; i++) {
        if (values[i] < values[best]) best = i;
    }
    return best;
}

function buildSeries(values) {
    const best = bestIndex(values);
    return values.map((value, i) => ({ y: value, color: i === best ? BEST_COLOUR : OTHER_COLOUR }));
}

function metricTitle(key) {
    return key.charAt(0).toUpperCase() + key.slice(1) + ' (' + unitText + ')';
}

// The charting library reads its texts as markup.
function asMarkup(text) {
    return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// An axis label of at most LABEL_CHARS characters; a longer name is cut and
// ends in an ellipsis (the chart's tooltip shows the whole name).
const LABEL_CHARS = 60;
function shortLabel(name) {
    return name.length <= LABEL_CHARS ? name : name.slice(0, LABEL_CHARS - 1) + '\u2026';
}

function libraryChartView() {
    const chart = Highcharts.chart('chart_main', {
        chart: { type: 'column', backgroundColor: 'transparent' },
        title: { text: asMarkup(metricTitle('average')) },
        xAxis: {
            categories: benchData.names.map(asMarkup),
            labels: {
                style: { textOverflow: 'ellipsis' },
                formatter: function () { return asMarkup(shortLabel(String(benchData.names[this.pos]))); }
            }
        },
        yAxis: { title: { text: asMarkup(unitText) } },
        series: [{ name: 'Average', data: buildSeries(benchData.average) }]
    });
    return {
        show(key) {
            while (chart.series.length > 0) chart.series[0].remove(false);
            chart.addSeries({ name: key, data: buildSeries(benchData[key]) }, false);
            chart.setTitle({ text: asMarkup(metricTitle(key)) }, undefined, false);
            chart.redraw();
        }
    };
}

// The same column chart drawn as SVG, for when the library cannot be loaded.
function svgChartView(container) {
    const SVG_NS = 'http://www.w3.org/2000/svg';
    const WIDTH = 800, HEIGHT = 360;
    const PLOT = { left: 80, right: 20, top: 48, bottom: 64 };

    function node(name, attributes, text) {
        const element = document.createElementNS(SVG_NS, name);
        for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
        if (text !== undefined) element.textContent = text;
        return element;
    }

    const TIERS = [[1e18, 'E'], [1e15, 'P'], [1e12, 'T'], [1e9, 'G'], [1e6, 'M'], [1e3, 'k']];
    function compact(value) {
        const size = Math.abs(value);
        if (size >= 1e21) return value.toExponential(2);
        for (const [scale, symbol] of TIERS) {
            if (size >= scale) return +(value / scale).toFixed(2) + symbol;
        }
        return String(+value.toFixed(3));
    }

    // A round step (1, 2, 2.5 or 5 times a power of ten) for the value axis.
    function niceStep(raw) {
        const power = Math.pow(10, Math.floor(Math.log10(raw)));
        const fraction = raw / power;
        return (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 2.5 ? 2.5 : fraction <= 5 ? 5 : 10) * power;
    }

    // Long names go on at most MAX_LABEL_LINES lines so that neighbouring labels
    // do not overlap: broken at spaces, a word longer than a line is cut, and a
    // name that still does not fit ends in an ellipsis (the whole name shows on
    // hover). Each line notes whether it ended at a space.
    const MAX_LABEL_LINES = 3;
    function wrapLabel(text, maxChars) {
        const lines = [];
        let line = null;
        for (let word of text.split(' ')) {
            if (line !== null && (line + ' ' + word).length > maxChars) {
                lines.push({ text: line, space: true });
                line = null;
            }
            // Here a word too long for a line always starts one.
            while (word.length > maxChars) {
                lines.push({ text: word.slice(0, maxChars), space: false });
                word = word.slice(maxChars);
            }
            line = line === null ? word : line + ' ' + word;
        }
        lines.push({ text: line === null ? '' : line, space: false });
        if (lines.length > MAX_LABEL_LINES) {
            lines.length = MAX_LABEL_LINES;
            const last = lines[MAX_LABEL_LINES - 1];
            last.text = last.text.slice(0, Math.max(1, maxChars - 1)) + '\u2026';
            last.space = false;
        }
        return lines;
    }

    function draw(key, seriesName) {
        const values = benchData[key];
        const series = buildSeries(values);
        const GRID_LINES = 4;
        const step = niceStep((Math.max(0, ...values) || 1) / GRID_LINES);
        const top = step * GRID_LINES;
        const plotWidth = WIDTH - PLOT.left - PLOT.right;
        const plotHeight = HEIGHT - PLOT.top - PLOT.bottom;
        const svg = node('svg', { viewBox: '0 0 ' + WIDTH + ' ' + HEIGHT, width: '100%', height: '100%',
                                  role: 'img', 'data-series': seriesName });
        svg.appendChild(node('text', { class: 'svg-chart-title', x: WIDTH / 2, y: 24, 'text-anchor': 'middle',
                                       'font-size': 18, fill: '#333333' }, metricTitle(key)));
        for (let g = 0; g <= GRID_LINES; g++) {
            const y = PLOT.top + plotHeight - plotHeight * g / GRID_LINES;
            svg.appendChild(node('line', { x1: PLOT.left, x2: WIDTH - PLOT.right, y1: y, y2: y,
                                           stroke: '#e6e6e6' }));
            svg.appendChild(node('text', { x: PLOT.left - 8, y: y + 4, 'text-anchor': 'end', 'font-size': 11,
                                           fill: '#666666' }, compact(step * g)));
        }
        const axisX = 18, axisY = PLOT.top + plotHeight / 2;
        svg.appendChild(node('text', { class: 'svg-axis-title', x: axisX, y: axisY, 'text-anchor': 'middle',
                                       'font-size': 12, fill: '#666666',
                                       transform: 'rotate(-90 ' + axisX + ' ' + axisY + ')' }, unitText));
        const band = plotWidth / Math.max(1, values.length);
        series.forEach((point, i) => {
            const height = Math.max(0, point.y) / top * plotHeight;
            const x = PLOT.left + band * i + band * 0.2;
            const bar = node('rect', { class: 'bar', x: x, y: PLOT.top + plotHeight - height,
                                       width: band * 0.6, height: height, fill: point.color,
                                       'data-value': point.y });
            bar.appendChild(node('title', {}, benchData.names[i] + ': ' + point.y));
            svg.appendChild(bar);
            const centre = PLOT.left + band * (i + 0.5);
            const group = node('g', { class: 'svg-category-label' });
            group.appendChild(node('title', {}, benchData.names[i]));
            const label = node('text', { class: 'svg-category', x: centre, y: HEIGHT - PLOT.bottom + 18,
                                         'text-anchor': 'middle', 'font-size': 11, fill: '#333333' });
            const lines = wrapLabel(benchData.names[i], Math.max(4, Math.floor(band / 6.5)));
            lines.forEach((line, k) => {
                // A line broken at a space keeps it, so an unshortened label's text stays the name.
                label.appendChild(node('tspan', { x: centre, dy: k === 0 ? 0 : 13 },
                                       line.space ? line.text + ' ' : line.text));
            });
            group.appendChild(label);
            svg.appendChild(group);
        });
        container.replaceChildren(svg);
        // Wide letters can still make a line longer than its column: such a
        // line is squeezed to fit, measured now that it is on the page.
        const room = band - 4;
        for (const line of svg.querySelectorAll('.svg-category tspan')) {
            if (typeof line.getComputedTextLength === 'function' && line.getComputedTextLength() > room) {
                line.setAttribute('textLength', room);
                line.setAttribute('lengthAdjust', 'spacingAndGlyphs');
            }
        }
    }

    draw('average', 'Average');
    return { show(key) { draw(key, key); } };
}

function createChartView() {
    const container = document.getElementById('chart_main');
    if (typeof Highcharts !== 'undefined') {
        try {
            return libraryChartView();
        } catch (error) {
            // A library that loaded but cannot draw gets the built-in chart instead.
        }
    }
    return svgChartView(container);
}

// Table names: at most three lines (see .bench-name), the whole name on hover.
for (const cell of document.querySelectorAll('tbody tr td:first-child')) {
    const name = document.createElement('span');
    name.className = 'bench-name';
    name.textContent = cell.textContent;
    cell.title = cell.textContent;
    cell.replaceChildren(name);
}

const chartView = createChartView();
document.getElementById('metricSelect').addEventListener('change', function () {
    chartView.show(this.value);
});

// The CSV text, apart from the download so it can be checked on its own.
function buildCsvText() {
    let text = 'Bench,Fastest,Slowest,Average,Median,StdDev\n';
    for (let i = 0; i < benchData.names.length; i++) {
        text += [benchData.names[i], benchData.fastest[i], benchData.slowest[i], benchData.average[i],
                 benchData.median[i], benchData.stddev[i]].join(',') + '\n';
    }
    return text;
}

function exportCSV() {
    const blob = new Blob([buildCsvText()], { type: 'text/csv' });
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = 'microbench.csv';
    document.body.appendChild(link);
    link.click();
    document.body.removeChild(link);
    setTimeout(() => URL.revokeObjectURL(url), 0);
}
</script>
</body>
</html>
)PAGE";

// Counts the line feeds up to the terminating null; each one needs an extra byte for its carriage
// return.
constexpr std::size_t countLineFeeds(const char* text) {
  std::size_t count = 0;
  for (; *text; ++text) count += *text == '\n' ? 1 : 0;
  return count;
}

// Size of the converted page without a terminator: the source length minus its null, plus one byte
// per line feed. Example: "a\nb" has 3 characters and one line feed, so it becomes 4 bytes.
constexpr std::size_t kPageSize = sizeof(kPageWithLf) - 1 + countLineFeeds(kPageWithLf);

// Meant only for kPageWithLf, the text kPageSize was computed from, so the converted text fills
// the array exactly.
constexpr std::array<char, kPageSize> withCrLf(const char* text) {
  // Value-initialised so every element is set, as a constexpr array requires.
  std::array<char, kPageSize> page{};
  std::size_t out = 0;
  // Stops at the null terminator without copying it, so the page carries no trailing null.
  for (; *text; ++text) {
    // The carriage return goes first, then the line feed itself, giving every line a CR LF pair.
    if (*text == '\n') page[out++] = '\r';
    page[out++] = *text;
  }
  return page;
}

// Built during compilation because the initialiser is constexpr; an out-of-range write in withCrLf
// would stop the build.
constexpr std::array<char, kPageSize> kPage = withCrLf(kPageWithLf);
}  // namespace

// The view spans all kPageSize bytes and has no null after them, so callers must use its size and
// never treat it as a C string. It stays valid for the whole program because kPage is a
// namespace-scope constant. {{TITLE}} and {{UNIT}} occur several times in it and are replaced
// everywhere by fillReportPage; the other placeholders occur once. The script reads the unit back
// from the unit badge, so chart titles show the unit as the page escaped it.
std::string_view microbenchReportTemplate() { return {kPage.data(), kPage.size()}; }

}  // namespace Halvex::detail
