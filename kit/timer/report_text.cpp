/*
 * Builds the text pieces of the report page. File names and time stamps come from a caller-given
 * std::tm through strftime. Two escapers rewrite caller text, one for HTML bodies and attribute
 * values and one for the inside of a quoted JavaScript string. Each function walks its input once,
 * appends to a fresh String and keeps no state, so they can be called in any order.
 */
#include "timer/report_text.h"

#include <cstdarg>
#include <cstdio>

namespace Halvex::detail {

namespace {
bool isAsciiAlphanumeric(char c) {
  // Plain ASCII ranges, so the locale has no effect, and UTF-8 bytes (0x80 and up) never pass
  // whether char is signed or not.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

String formattedTime(const char* format, const std::tm& when) {
  char buffer[64] = {};
  // strftime returns 0 when the text and its terminator do not fit in 64 bytes, so an oversized
  // format yields an empty String.
  const std::size_t length = std::strftime(buffer, sizeof buffer, format, &when);
  return String(buffer, length);
}

// UTF-8 of the line and paragraph separators, which end a JavaScript string
// literal in older engines.
constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";
constexpr std::string_view kParagraphSeparator = "\xE2\x80\xA9";
}  // namespace

String cleanedReportTitle(std::string_view title) {
  String cleaned;
  for (char c : title) {
    if (isAsciiAlphanumeric(c)) {
      // Example: "My Test #2" becomes "My_Test_2", because '#' is dropped and each space becomes
      // '_'.
      cleaned += c;
    } else if (c == ' ') {
      cleaned += '_';
    }
  }
  return cleaned.empty() ? String("Report") : cleaned;
}

String reportFileName(std::string_view title, const std::tm& when) {
  return "Microbench_" + cleanedReportTitle(title) + "_" + formattedTime("%Y%m%d_%H%M%S", when) +
         ".html";
}

String reportTimestamp(const std::tm& when) { return formattedTime("%Y-%m-%d %H:%M:%S", when); }

String escapeHtmlText(std::string_view text) {
  String out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '{': out += "&#123;"; break;
      default: out += c; break;
    }
  }
  return out;
}

String escapeJsString(std::string_view text) {
  String out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const std::string_view rest = text.substr(i);
    // The separators are tested before the byte switch because their bytes are at or above 0x80
    // and would otherwise be copied raw; adding size - 1 skips the rest of the sequence, and the
    // loop's ++i adds the last byte.
    if (rest.starts_with(kLineSeparator)) {
      out += "\\u2028";
      i += kLineSeparator.size() - 1;
      continue;
    }
    if (rest.starts_with(kParagraphSeparator)) {
      out += "\\u2029";
      i += kParagraphSeparator.size() - 1;
      continue;
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '{': out += "\\x7B"; break;
      case '<':
        out += '<';
        // Only "</" and "<!" gain a backslash: "</b>" becomes "<\/b>" while "<a" is copied as is.
        if (i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '!')) out += '\\';
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += formatText("\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out += c;
        }
        break;
    }
  }
  return out;
}

String trimmedText(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  // Empty or all-white-space text yields an empty String.
  if (first == std::string_view::npos) return String();
  const auto last = text.find_last_not_of(kSpace);
  // Example: "  ab \n" gives first 2 and last 3, so the length is 2 and the result is "ab".
  return String(text.substr(first, last - first + 1));
}

}  // namespace Halvex::detail
