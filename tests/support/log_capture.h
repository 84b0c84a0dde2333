#pragma once
// Test helper: a fresh kit whose default log writes into a private file, so a
// test can read back exactly what the kit printed (without the header).
#include <string>

#include "core/main.h"
#include "log/log.h"

namespace Halvex::testing {

class KitSession {
 public:
  // Terminates any previous kit, builds a new one and sets the default log up
  // with `level` and `mode` (the file mode is added) on a fresh file.
  explicit KitSession(int level = LL_INFO, int extraMode = 0);
  ~KitSession();
  KitSession(const KitSession&) = delete;
  KitSession& operator=(const KitSession&) = delete;

  Main* main() const { return main_; }
  Log* log() const;
  // What the default log wrote since set-up (or since the last clear()).
  std::string text() const;
  // Everything in the file, header included.
  std::string fileText() const;
  void clear();
  const std::string& path() const { return path_; }

 private:
  Main* main_ = nullptr;
  std::string path_;
  std::size_t mark_ = 0;
};

// Whether `text` holds `part` anywhere.
inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A unique path for a scratch file or directory under the system's temp folder.
std::string scratchPath(const std::string& stem);

}  // namespace Halvex::testing
