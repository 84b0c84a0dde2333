#pragma once
// Text pieces of the microbenchmark report: the file name, the time stamps, and
// the escaping that keeps caller-given text (titles, names, units) from being
// read as markup, script or report placeholders.
#include <ctime>
#include <string_view>

#include "core/format.h"
#include "core/stl_allocator.h"

namespace Halvex::detail {

// ASCII letters and digits of the title, spaces turned into "_", everything else
// dropped; "Report" when nothing is left.
String cleanedReportTitle(std::string_view title);

// "Microbench_<cleaned title>_<YYYYmmdd_HHMMSS>.html".
String reportFileName(std::string_view title, const std::tm& when);

// The time stamp the page shows: "YYYY-mm-dd HH:MM:SS".
String reportTimestamp(const std::tm& when);

// Text for an HTML element body or a quoted attribute value: & < > " ' are
// written as entities, and "{" too, so the text can never form a "{{...}}"
// placeholder of the page.
String escapeHtmlText(std::string_view text);

// The inside of a quoted JavaScript string within a <script> element:
// backslash, quotes and control characters are escaped, "</" is written "<\/"
// and "<!" "<\!" (so neither "</script>" nor "<!--" can end or upset the
// script), U+2028 and U+2029 become \u escapes, and "{" is written "\x7B".
String escapeJsString(std::string_view text);

// The text with leading and trailing white space removed.
String trimmedText(std::string_view text);


}  // namespace Halvex::detail
