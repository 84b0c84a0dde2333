#pragma once
// The machine-readable result of a pass (--json): every throughput run, the
// timer's statistics per generator and every quality result, as one JSON
// document whose layout is versioned by "schema_version" (README: "JSON result").
#include <string>

namespace Skelvar2 {

struct RunSettings;
struct RunResults;

// The document's text, ending with a line feed.
std::string jsonResultText(const RunSettings& settings, const RunResults& results);

// Writes the document to `path` through a temporary file beside it that is
// synced and renamed over the target, so a failure leaves an older file as it
// was. False on any failure.
bool writeJsonResult(const std::string& path, const RunSettings& settings,
                     const RunResults& results);

}  // namespace Skelvar2
