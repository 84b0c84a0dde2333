#pragma once
// The fuzzer's input format, shared by the fuzz target and the test that
// replays its findings: a level file, then any further files, each after a
// line "\n@@ <path>\n". Pictures the input does not hold are all the same
// small sheet, so that inputs exercise tile set geometry without carrying
// images.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tileengine/detail/tmx_source.h"

namespace Halvex::testing {

class PackedLevel final : public tmx::FileSource {
 public:
  PackedLevel(const uint8_t* data, std::size_t size, std::string picture)
      : picture_(std::move(picture)) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string marker = "\n@@ ";
    std::size_t start = 0;
    std::string name = "level.tmx";
    for (;;) {
      const std::size_t next = input.find(marker, start);
      files_.emplace_back(
          name, input.substr(start, next == std::string::npos ? std::string::npos : next - start));
      if (next == std::string::npos) break;
      const std::size_t nameEnd = input.find('\n', next + marker.size());
      if (nameEnd == std::string::npos) break;
      name = input.substr(next + marker.size(), nameEnd - next - marker.size());
      start = nameEnd + 1;
    }
  }
  int32_t storage() const override { return 0; }

 protected:
  bool readRaw(const String& path, uint64_t limit, Vector<char>& out, bool& tooLarge) override {
    const std::string wanted(path.data(), path.size());
    const std::string* found = nullptr;
    for (const auto& file : files_) {
      if (file.first == wanted) found = &file.second;
    }
    if (!found && wanted.size() > 4 && wanted.compare(wanted.size() - 4, 4, ".png") == 0) {
      found = &picture_;
    }
    if (!found) return false;
    if (found->size() > limit) {
      tooLarge = true;
      return false;
    }
    out.assign(found->begin(), found->end());
    out.push_back('\0');
    return true;
  }

 private:
  std::vector<std::pair<std::string, std::string>> files_;
  std::string picture_;
};

}  // namespace Halvex::testing
