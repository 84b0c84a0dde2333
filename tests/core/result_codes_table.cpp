// Prints docs/result_codes.md: result_codes_table > docs/result_codes.md
#include <cstdio>

#include "result_codes_doc.h"

int main() {
  const std::string page = Halvex::testing::resultCodesMarkdown();
  // Writes the page with fwrite and adds nothing, so redirected output matches what the tests
  // compare.
  std::fwrite(page.data(), 1, page.size(), stdout);
  return 0;
}
