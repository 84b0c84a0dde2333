// The result file is replaced as a whole or not at all, and the checks made
// before a run refuse folders that cannot take files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "output_paths.h"
#include "support/log_capture.h"

namespace Skelvar2 {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class OutputPaths : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  const fs::path dir = Halvex::testing::scratchPath("output-paths");
};

TEST_F(OutputPaths, ReplaceFileSwapsTheWholeTextAndLeavesNoTemporary) {
  const fs::path file = dir / "result.json";
  { std::ofstream(file) << "old text that is longer than the new one"; }
  { std::ofstream(dir / "result.json.tmp") << "left by a killed run"; }
  ASSERT_TRUE(replaceFile(file.string(), "new"));
  EXPECT_EQ(contentOf(file), "new");
  EXPECT_FALSE(fs::exists(dir / "result.json.tmp"));
}

TEST_F(OutputPaths, FailedReplaceLeavesTheOldFileAsItWas) {
  const fs::path file = dir / "result.json";
  { std::ofstream(file) << "old"; }
  // The temporary name is taken by a folder with something in it.
  fs::create_directories(dir / "result.json.tmp" / "inside");
  EXPECT_FALSE(replaceFile(file.string(), "new"));
  EXPECT_EQ(contentOf(file), "old");
  EXPECT_TRUE(fs::is_directory(dir / "result.json.tmp" / "inside"));
  // A folder that takes no files.
  EXPECT_FALSE(replaceFile("/proc/skelvar2-result.json", "new"));
}

TEST_F(OutputPaths, OutputFolderIsMadeOneLevelDeepAndProbedWithoutTrace) {
  std::string error;
  EXPECT_TRUE(prepareOutputFolder((dir / "new").string() + "/", error)) << error;
  EXPECT_TRUE(fs::is_directory(dir / "new"));
  EXPECT_TRUE(fs::is_empty(dir / "new"));
  EXPECT_TRUE(prepareOutputFolder((dir / "new").string(), error)) << error;

  EXPECT_FALSE(prepareOutputFolder((dir / "a" / "b").string(), error));
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;

  EXPECT_TRUE(checkResultFile((dir / "r.json").string(), error)) << error;
  EXPECT_FALSE(checkResultFile(dir.string(), error));
  EXPECT_EQ(fs::directory_iterator(dir / "new"), fs::directory_iterator());
}

}  // namespace
}  // namespace Skelvar2
