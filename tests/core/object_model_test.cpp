// The shared manager mechanics, exercised through a small manager defined here
// with the kit's usual codes, and through the log manager.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <new>
#include <random>
#include <string>

#include "core/manager_ops.h"
#include "core/report.h"
#include "log/log.h"
#include "log/log_mgr.h"
#include "support/log_capture.h"

namespace Halvex {
namespace {

// Gadget ids are this tag plus a running count, so the first gadget gets 0x8000000.
constexpr uint32_t kGadgetTag = 0x08000000;

// Gives the shared routines the text they print: the class name used in warnings, the kind word,
// the report heading and the line shown when nothing is open.
const ManagerDescriptor kGadgets = {
    .className = "GadgetMgr",
    .kindWord = "gadget",
    .reportHeading = "Gadget Manager",
    .emptyLine = "- There is not any gadget created.\n",
};

class Gadget final : public ObjectBase {
 public:
  // The PIMPL_O holds the id and the name that getID and getName return in info.
  Gadget(uint32_t id, const String& name) : ObjectBase(new PIMPL_O(id, name)) {}
  bool info(int) override {
    kitMsg(LL_INFO, "\n- Gadget id %#6x '%s':\n", getID(), getName().c_str());
    return true;
  }
};

class GadgetMgr final : public ManagerBase {
 public:
  GadgetMgr() : ManagerBase(new PIMPL_M(kGadgetTag)) {}
  // Any object still open when the manager is destroyed is reported through warnLeaks. The tests
  // end with close(0) for this reason, except the leak test.
  ~GadgetMgr() override { warnLeaks(*this, kGadgets, pimpl->currentOpened); }
  bool info(int id) override { return reportManager(*pimpl, kGadgets, id); }
  int create(const String& name, unsigned) override {
    // createObject checks the name and assigns the id, then calls this factory with them. The int&
    // argument is not used here.
    return createObject(*pimpl, kGadgets, name, [](uint32_t id, const String& n, int&) {
      return static_cast<ObjectBase*>(new Gadget(id, n));
    });
  }
  // close(0) closes every object; a nonzero id closes that one.
  bool close(int id) override { return closeObjects(*pimpl, id); }
  int setName(uint32_t id, const String& name) override {
    return renameObject(*pimpl, kGadgets, id, name);
  }
  Gadget* get(uint32_t id) { return static_cast<Gadget*>(pimpl->find(id)); }
  uint32_t findByName(const String& name) const { return pimpl->findByName(name); }
};

TEST(ObjectModel, IdsAreTagOrCountAndNeverReused) {
  testing::KitSession kit;
  GadgetMgr gadgets;
  EXPECT_EQ(gadgets.create("a", 0), 0x8000000);
  EXPECT_EQ(gadgets.create("b", 0), 0x8000001);
  EXPECT_EQ(gadgets.create("c", 0), 0x8000002);
  EXPECT_TRUE(gadgets.close(0x8000001));
  // Closing 0x8000001 does not free its id, so the next create gets 0x8000003 while the count
  // drops to 3.
  EXPECT_EQ(gadgets.create("d", 0), 0x8000003);
  EXPECT_EQ(gadgets.getCount(), 3u);

  kit.clear();
  // The report counts 4 created in total, at most 3 open at once (before the close), and 3 open
  // now.
  gadgets.info(-1);
  EXPECT_EQ(kit.text(),
            "\n[Gadget Manager] Info:\n"
            "|  Total elements opened: 4\n"
            "|  Maximum elements opened: 3\n"
            "|  Current elements opened: 3\n"
            "\n");
  gadgets.close(0);
}

TEST(ObjectModel, NamesAreCheckedCutAndUnique) {
  testing::KitSession kit;
  GadgetMgr gadgets;
  // An empty name is refused with -511 before anything is registered.
  EXPECT_EQ(gadgets.create("", 0), -511);
  EXPECT_EQ(gadgets.getCount(), 0u);

  const String longName(70, 'x');
  const int id = gadgets.create(longName, 0);
  ASSERT_GT(id, 0);
  // Names longer than 63 characters are cut to their first 63.
  EXPECT_EQ(gadgets.get(id)->getName(), String(63, 'x'));

  kit.clear();
  // The 70-character name cuts down to the same 63 x's as the existing object, so it collides; the
  // warning quotes the cut name.
  EXPECT_EQ(gadgets.create(String(63, 'x') + "yyyyyyy", 0), -255);
  EXPECT_EQ(kit.text(), "\n[GadgetMgr] Warning: couldn't create new gadget '" +
                            std::string(63, 'x') + "' as its name is already in use.\n");
  EXPECT_EQ(gadgets.getCount(), 1u);
  gadgets.close(0);
}

TEST(ObjectModel, RenameLooksTheIdUpFirst) {
  testing::KitSession kit;
  GadgetMgr gadgets;
  const int a = gadgets.create("a", 0);
  gadgets.create("b", 0);
  struct Case {
    uint32_t id;
    const char* name;
    int code;
  } cases[] = {
      {static_cast<uint32_t>(a), "", -511},
      {0x8000055, "z", -1791},
      {static_cast<uint32_t>(a), "a", 0},  // its own name: accepted at once
      {static_cast<uint32_t>(a), "b", -255},
      {static_cast<uint32_t>(a), "c", 0},
  };
  // The cases fix the order of the checks. An empty name gives -511 even for a known id, an
  // unknown id gives -1791, the object's own name is accepted, and another object's name gives
  // -255.
  for (const auto& c : cases) EXPECT_EQ(gadgets.setName(c.id, c.name), c.code) << c.name;
  EXPECT_EQ(gadgets.get(a)->getName(), "c");
  gadgets.close(0);
}

// The name index answers findByName: it must follow every create, rename and
// close, including refused ones.
TEST(ObjectModel, FindByNameFollowsCreateRenameAndClose) {
  testing::KitSession kit;
  const String cut(63, 'x');
  // Each case runs against a fresh GadgetMgr (see the loop below), with SCOPED_TRACE naming the
  // case in any failure.
  const struct {
    const char* what;
    std::function<void(GadgetMgr&)> steps;
  } cases[] = {
      {"created names are found, others not",
       [](GadgetMgr& g) {
         const int a = g.create("a", 0), b = g.create("b", 0);
         EXPECT_EQ(g.findByName("a"), uint32_t(a));
         EXPECT_EQ(g.findByName("b"), uint32_t(b));
         EXPECT_EQ(g.findByName("c"), 0u);
         EXPECT_EQ(g.findByName("A"), 0u) << "names are case-sensitive";
       }},
      {"a rename frees the old name",
       [](GadgetMgr& g) {
         const int a = g.create("a", 0);
         EXPECT_EQ(g.setName(a, "b"), 0);
         EXPECT_EQ(g.findByName("a"), 0u);
         EXPECT_EQ(g.findByName("b"), uint32_t(a));
         // The new "a" gets a higher id than the renamed object, because ids are never reused.
         EXPECT_GT(g.create("a", 0), a);
       }},
      {"a refused create or rename changes nothing",
       [](GadgetMgr& g) {
         const int a = g.create("a", 0), b = g.create("b", 0);
         EXPECT_EQ(g.create("a", 0), -255);
         EXPECT_EQ(g.setName(a, "b"), -255);
         EXPECT_EQ(g.setName(a, ""), -511);
         EXPECT_EQ(g.findByName("a"), uint32_t(a));
         EXPECT_EQ(g.findByName("b"), uint32_t(b));
       }},
      {"a rename to its own name keeps it",
       [](GadgetMgr& g) {
         const int a = g.create("a", 0);
         EXPECT_EQ(g.setName(a, "a"), 0);
         EXPECT_EQ(g.findByName("a"), uint32_t(a));
         g.close(a);
         EXPECT_EQ(g.findByName("a"), 0u);
       }},
      {"a close frees the name for a new object",
       [](GadgetMgr& g) {
         const int a = g.create("a", 0);
         g.close(a);
         EXPECT_EQ(g.findByName("a"), 0u);
         const int again = g.create("a", 0);
         EXPECT_EQ(g.findByName("a"), uint32_t(again));
       }},
      {"closing everything empties the index",
       [](GadgetMgr& g) {
         g.create("a", 0);
         g.create("b", 0);
         g.close(0);
         EXPECT_EQ(g.findByName("a"), 0u);
         EXPECT_EQ(g.findByName("b"), 0u);
       }},
      {"names are indexed as cut to 63 characters",
       [&cut](GadgetMgr& g) {
         const int a = g.create(String(70, 'x'), 0);
         EXPECT_EQ(g.findByName(cut), uint32_t(a));
         EXPECT_EQ(g.findByName(String(70, 'x')), 0u);
         // cut + "yyy" is cut back to cut, which is already taken, so it is refused.
         EXPECT_EQ(g.create(cut + "yyy", 0), -255);
         const int b = g.create("b", 0);
         EXPECT_EQ(g.setName(b, cut + "z"), -255);
         // 64 w's are cut to 63 w's. After the rename, the old cut x name is free to be found as
         // absent.
         EXPECT_EQ(g.setName(a, String(64, 'w')), 0);
         EXPECT_EQ(g.findByName(String(63, 'w')), uint32_t(a));
         EXPECT_EQ(g.findByName(cut), 0u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GadgetMgr gadgets;
    c.steps(gadgets);
    gadgets.close(0);
  }
}

// A long run of creates, renames and closes over a few names, so that names
// collide often, checked step by step against a plain map of the live names.
TEST(ObjectModel, FindByNameMatchesTheLiveNamesThroughALongSequence) {
  testing::KitSession kit;
  GadgetMgr gadgets;
  std::map<std::string, uint32_t> live;
  // A fixed seed makes the sequence, and any failure, repeat exactly from run to run.
  std::mt19937 rng(2024);
  const auto pickName = [&] { return "n" + std::to_string(rng() % 40); };
  for (int step = 0; step < 3000; ++step) {
    const std::string name = pickName();
    const unsigned op = rng() % 3;
    if (op == 0) {
      const int id = gadgets.create(String(name.c_str()), 0);
      // Creating a name that is already live must be refused with -255, and the map stays
      // unchanged.
      if (live.count(name)) {
        EXPECT_EQ(id, -255);
      } else {
        ASSERT_GT(id, 0);
        live[name] = uint32_t(id);
      }
    } else if (!live.empty()) {
      auto victim = live.begin();
      std::advance(victim, rng() % live.size());
      const uint32_t id = victim->second;
      if (op == 1) {
        const int result = gadgets.setName(id, String(name.c_str()));
        // Renaming to its current name succeeds and changes nothing, so the map is left as it is.
        if (name == victim->first) {
          EXPECT_EQ(result, 0);
        } else if (live.count(name)) {
          EXPECT_EQ(result, -255);
        } else {
          EXPECT_EQ(result, 0);
          live.erase(victim);
          live[name] = id;
        }
      } else {
        gadgets.close(int(id));
        live.erase(victim);
      }
    }
    // All 40 possible names are probed after every step, so a stale or missing index entry fails
    // at the step that caused it.
    for (int n = 0; n < 40; ++n) {
      const std::string probe = "n" + std::to_string(n);
      const auto it = live.find(probe);
      ASSERT_EQ(gadgets.findByName(String(probe.c_str())), it == live.end() ? 0u : it->second)
          << "step " << step << ", name " << probe;
    }
  }
  EXPECT_EQ(gadgets.getCount(), live.size());
  gadgets.close(0);
}

TEST(ObjectModel, ReportListsObjectsOrTheEmptyLine) {
  testing::KitSession kit;
  GadgetMgr gadgets;
  kit.clear();
  // close(0) on an empty registry still returns true.
  EXPECT_TRUE(gadgets.close(0));  // empty registry
  gadgets.info(0);
  EXPECT_NE(kit.text().find("|  Current elements opened: 0\n|  \n|  - There is not any gadget created.\n"),
            std::string::npos)
      << kit.text();

  const int id = gadgets.create("one", 0);
  kit.clear();
  gadgets.info(id);
  EXPECT_NE(kit.text().find("|  \n- Gadget id 0x8000000 'one':\n"), std::string::npos) << kit.text();
  gadgets.close(0);
}

TEST(ObjectModel, LeakWarningAndFullReportOnlyAtDebugLevel) {
  // At both levels the leak warning must be the first text printed, since rfind at position 0
  // checks for a prefix. The full report follows only at LL_DEBUG.
  for (int level : {LL_INFO, LL_DEBUG}) {
    testing::KitSession kit(level);
    {
      GadgetMgr gadgets;
      gadgets.create("x", 0);
      gadgets.create("y", 0);
      kit.clear();
    }
    const std::string text = kit.text();
    EXPECT_EQ(text.rfind("\n[GadgetMgr] Warning: your application has left 2 elements opened.\n", 0), 0u)
        << text;
    EXPECT_EQ(text.find("[Gadget Manager] Info:") != std::string::npos, level == LL_DEBUG) << text;
  }
}

TEST(LogManager, KeepsTheDefaultLogAndUsesItsOwnCodes) {
  testing::KitSession kit;
  LogMgr* logs = kit.main()->getLogMgr();
  // The default log holds count 0 under the log tag, so its id is 0x3000000.
  EXPECT_EQ(logs->get(0)->getID(), 0x3000000u);
  // The log manager returns its own codes, not the gadget codes: -1 for an empty name, -2 for a
  // name in use, -3 for an unknown id.
  EXPECT_EQ(logs->create("", 0), -1);
  EXPECT_EQ(logs->create("default", 0), -2);
  const int extra = logs->create("extra", 0);
  EXPECT_EQ(extra, 0x3000001);

  // Unlike gadgets, a log renamed to its own name is refused as in use.
  EXPECT_EQ(logs->setName(extra, "extra"), -2);  // own name counts as in use
  EXPECT_EQ(logs->setName(0x3000009, "free"), -3);
  EXPECT_EQ(logs->setName(extra, ""), -1);
  EXPECT_EQ(logs->setName(extra, "renamed"), 0);

  // Both calls report true, yet the default log survives: one log remains and get(0) still returns
  // it.
  EXPECT_TRUE(logs->close(0x3000000));
  EXPECT_TRUE(logs->close(0));
  EXPECT_EQ(logs->getCount(), 1u);
  EXPECT_NE(logs->get(0), nullptr);
}

TEST(LogManager, WarnsOnlyAboutLogsBeyondTheDefault) {
  testing::KitSession kit;
  LogMgr* logs = kit.main()->getLogMgr();
  logs->create("left-open", 0);
  kit.clear();
  // Terminate destroys the log manager. Its warning counts only the extra log, 1, and leaves out
  // the default.
  Main::Terminate();
  const std::string text = kit.text();
  EXPECT_NE(text.find("\n[LogMgr] Warning: your application has left 1 elements opened.\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace Halvex
