// A store that fails part-way (here: a file-size limit, as a full disk would
// do) leaves every block stored before it loadable with its data intact.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "cdc_test_support.h"

namespace Halvex {
namespace {

using namespace cdctest;

// Writes past `bytes` fail (EFBIG) for the scope's lifetime.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    applied_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  bool applied() const { return applied_; }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
  bool applied_ = false;
};

Bytes noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes data(size);
  for (auto& b : data) b = static_cast<uint8_t>(random());
  return data;
}

TEST(CDCDataSafety, FailedStoresLeaveEveryEarlierBlockLoadable) {
  ScratchContainer box;
  const Bytes raw = sampleData(3000, 1), packed = sampleData(5000, 2), locked = sampleData(2000, 3);
  CDCBlock a = makeBlock("a", "k", CDC_RAW, raw), b = makeBlock("b", "k", CDC_COMPRESSED, packed),
           c = makeBlock("c", "k", CDC_ENCRYPTED, locked);
  ASSERT_EQ(box.cdc->store(a), 0);
  ASSERT_EQ(box.cdc->store(b), 0);
  ASSERT_EQ(box.cdc->store(c), 0);
  const uint64_t size = readAll(box.path).size();

  const Bytes incompressible = noise(4000, 4);
  {
    FileSizeLimit limit(size + 1000);
    ASSERT_TRUE(limit.applied());
    struct Case {
      const char* name;
      uint32_t mode;
      int code;
    } const cases[] = {
        {"new raw", CDC_RAW, -24},
        {"new packed", CDC_COMPRESSED, -48},
        {"new locked", CDC_ENCRYPTED, -72},
        {"a", CDC_RAW, -24},  // a replacement that has to move to the end
    };
    for (const Case& k : cases) {
      CDCBlock d = makeBlock(k.name, "k", k.mode, incompressible);
      EXPECT_EQ(box.cdc->store(d), k.code) << k.name;
    }
  }

  ContainerPtr fromDisk = box.reopen();
  ASSERT_TRUE(fromDisk);
  for (ArchiveCDC* cdc :
       {static_cast<ArchiveCDC*>(box.cdc.get()), static_cast<ArchiveCDC*>(fromDisk.get())}) {
    EXPECT_EQ(loadBytes(*cdc, "a", "k"), raw);
    EXPECT_EQ(loadBytes(*cdc, "b", "k"), packed);
    EXPECT_EQ(loadBytes(*cdc, "c", "k"), locked);
    int code = 0;
    loadBytes(*cdc, "new raw", "k", &code);
    EXPECT_EQ(code, -1791);
    EXPECT_EQ(cdc->getUsedBlocks(), 3u);
  }

  // Without the limit the same container goes on working.
  CDCBlock later = makeBlock("new raw", "k", CDC_RAW, incompressible);
  EXPECT_EQ(box.cdc->store(later), 0);
  EXPECT_EQ(loadBytes(*box.reopen(), "new raw", "k"), incompressible);
}

}  // namespace
}  // namespace Halvex
