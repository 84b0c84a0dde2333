#pragma once
// The built-in page of the microbenchmark report: one self-contained HTML5
// document with CR LF line ends and "{{...}}" placeholders that benchReport fills.
#include <string_view>

namespace Halvex::detail {

// The page template. It loads the charting library from its public address and
// carries its own SVG drawing of the same chart for machines without network.
std::string_view microbenchReportTemplate();

}  // namespace Halvex::detail
