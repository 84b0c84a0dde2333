#pragma once
// The result code tables of docs/result_codes.md, made from the kit's own
// table (resultCodes), so the page cannot drift from the code.
#include <cstddef>
#include <string>

namespace Halvex::testing {

std::string resultCodesMarkdown();
// How many subsystems the page has a table for.
std::size_t documentedSubsystems();

}  // namespace Halvex::testing
