#include <gtest/gtest.h>

#include <string>

#include "core/format.h"

namespace Halvex {
namespace {

TEST(Format, FormatsAndAppendsWholeTexts) {
  EXPECT_EQ(formatText("%d-%s", 42, "x"), "42-x");
  EXPECT_EQ(formatText("%s", ""), "");
  // Longer than any small-string buffer: measured first, then written in place.
  const std::string longText(5000, 'q');
  EXPECT_EQ(std::string(formatText("<%s>", longText.c_str()).c_str()), "<" + longText + ">");
  String kept = formatText("head:");
  EXPECT_EQ(kept + formatText("%05.1f", 2.25), "head:002.2");
}

}  // namespace
}  // namespace Halvex
