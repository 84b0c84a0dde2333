// The transient progress figure: written in place and erased without moving on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "progress.h"

namespace Skelvar2 {
namespace {

std::string contents(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(Progress, WritesChangedFiguresInPlaceAndErasesThem) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  Progress progress(file);
  progress.show(0, 200);
  progress.show(1, 200);  // still 0 %: nothing new
  progress.show(99, 200);
  progress.show(300, 200);
  progress.clear();
  progress.clear();  // nothing left to erase
  const std::string back = "\b\b\b\b\b\b";
  EXPECT_EQ(contents(file), "[  0%]" + back + "[ 49%]" + back + "[100%]" + back + "      " + back);
  std::fclose(file);
}

TEST(Progress, StaysSilentWhenStandardErrorIsNotATerminal) {
  ::testing::internal::CaptureStderr();  // standard error becomes a file
  Progress progress = Progress::forTerminal();
  progress.show(1, 2);
  progress.clear();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace Skelvar2
