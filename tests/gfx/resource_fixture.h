#pragma once
// What the tests of the image-backed resources (cursors, tiles, sprites) share:
// a kit with its log captured, and application images to hand over.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/base.h"
#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "image_fixtures.h"
#include "support/log_capture.h"

namespace Halvex::testing {


class ResourceTest : public ::testing::Test {
 protected:
  ImageMgr* images() { return kit.main()->getImageMgr(); }
  // An application image whose pixels are given row by row as 0xRRGGBBAA.
  int image(const char* name, int width, int height, const std::vector<uint32_t>& pixels) {
    const int id = images()->create(name, 10);
    images()->get(id)->attachSurface(makeRgbaSurface(width, height, pixels), true);
    return id;
  }
  // An application image of opaque black pixels.
  int image(const char* name, int width = 4, int height = 4) {
    return image(name, width, height,
                 std::vector<uint32_t>(static_cast<std::size_t>(width * height), 0xff));
  }

  // One create: the name and version asked for, the id or code expected and
  // the whole warning expected on the log ("" for none).
  struct CreateCase {
    String name;
    unsigned version;
    int result;
    const char* warning;
  };
  // Runs the creates in order on `manager`, checking each result and warning.
  void expectCreates(ManagerBase& manager, std::initializer_list<CreateCase> cases) {
    for (const CreateCase& c : cases) {
      SCOPED_TRACE(c.name.c_str());
      kit.clear();
      EXPECT_EQ(manager.create(c.name, c.version), c.result);
      EXPECT_EQ(kit.text(), c.warning);
    }
  }

  KitSession kit;
};

}  // namespace Halvex::testing
