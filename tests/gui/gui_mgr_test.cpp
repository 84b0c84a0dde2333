// The GUI manager: its kit console, create/close/rename codes, the reports of
// its objects, the GUI font and the leak warning at destruction.
#include <string>

#include "gfx/font.h"
#include "gfx/font_mgr.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "gui/debug_window.h"
#include "gui_fixture.h"

namespace Halvex::testing {
namespace {

// Adds nothing to GuiTest. Each test gets gui(), session() and kitConsole() from it, and the
// manager already holds the kit console under id 0x44000000.
class GUIMgrTest : public GuiTest {};

TEST_F(GUIMgrTest, MainBuildsItWithTheDisabledKitConsole) {
  Console* console = kitConsole();
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->getID(), 0x44000000u);
  EXPECT_EQ(console->getName(), "Halvex GDK Console");
  EXPECT_EQ(console->getVersion(), 10);
  // The kit console starts disabled, so its raw status is WS_DISABLED alone, with no other status
  // bits.
  EXPECT_EQ(console->getWidget()->getRawStatus(), WS_DISABLED);
  // The count includes the kit console, so a fresh manager reports one object.
  EXPECT_EQ(gui()->getCount(), 1u);

  // Clearing the captured log first means the comparison below sees only what info(0) prints.
  session().clear();
  EXPECT_TRUE(gui()->info(0));
  // For each object the report prints its kind, id in hex and name, then its commands, status,
  // state, feature names and its default 15x15 size.
  EXPECT_EQ(session().text(),
            "\n[GUI Manager] Info:\n"
            "|  Total elements opened: 1\n"
            "|  Maximum elements opened: 1\n"
            "|  Current elements opened :  1\n"
            "|  \n"
            "|  - Console id 0x44000000 'Halvex GDK Console': \n"
            "|    Commands: 'con' 'cur' 'dw' 'help'\n"
            "|    Status: disabled - State: normal - Features: fading bgfit events \n"
            "|    Located at (0,0) with 15x15\n"
            "\n");
}

// Describes one create call. The top byte of typeAndVersion picks the object type and the low bits
// the loader version, as the messages below print them.
struct CreateCase {
  const char* name;
  unsigned typeAndVersion;
  int code;            // expected result; 0 for "a new id of that type"
  const char* message; // expected on the log, or null for none
  bool critical;       // printed at LL_CRITICAL (else LL_WARNING)
};

TEST(GUIMgrCreate, ChecksNameTypeAndVersionWithTheirCodesAndMessages) {
  // Versions 0 and 10 both load. Only the console version error is critical. The unknown type is
  // printed as the decimal value of the whole word: 1124073472 is 0x43000000.
  const CreateCase cases[] = {
      {"p1", 0x42000000, 0, nullptr, false},
      {"p2", 0x4200000A, 0, nullptr, false},
      {"c1", 0x44000000, 0, nullptr, false},
      {"d1", 0x48000000, 0, nullptr, false},
      {"", 0x42000000, -511, nullptr, false},
      {"Halvex GDK Console", 0x42000000, -255,
       "\n[GUIMgr] Warning: couldn't create new GUI object 'Halvex GDK Console' as its name is already in use.\n",
       false},
      {"p3", 0x42000001, -254, "\n[GUIMgr] Warning: requested panel version '1' has not a valid loader.\n", false},
      {"c2", 0x44000002, -252, "\n[GUIMgr] Error: requested console version '2' has not a valid loader.\n", true},
      {"d2", 0x48000003, -250, "\n[GUIMgr] Warning: requested debugwindow version '3' has not a valid loader.\n",
       false},
      {"x", 0x43000000, -248, "\n[GUIMgr] Warning: requested object type '1124073472' has not a valid loader.\n",
       false},
  };
  // Each case twice: at LL_WARNING every message shows, at LL_CRITICAL only the
  // critical ones.
  for (int level : {LL_WARNING, LL_CRITICAL}) {
    // Each level gets its own session, so names taken in the first pass are free again and the id
    // checks below hold in both passes.
    KitSession session(level);
    GUIMgr& gui = *session.main()->getGUIMgr();
    for (const CreateCase& c : cases) {
      session.clear();
      // Read before the call, so a failed create can be shown to leave the object count unchanged.
      const uint32_t before = gui.getCount();
      const int result = gui.create(c.name, c.typeAndVersion);
      if (c.code == 0) {
        // A successful create returns the new id, so only its type byte is compared, since the low
        // bits depend on how many objects came before.
        EXPECT_EQ(static_cast<uint32_t>(result) & 0xFF000000u, c.typeAndVersion & 0xFF000000u) << c.name;
        EXPECT_EQ(gui.getCount(), before + 1) << c.name;
      } else {
        EXPECT_EQ(result, c.code) << c.name;
        EXPECT_EQ(gui.getCount(), before) << c.name;
      }
      const bool shown = c.message && (level == LL_WARNING || c.critical);
      EXPECT_EQ(session.text(), shown ? c.message : "") << c.name << " at level " << level;
    }
    // Ids carry the running total: kit console 0, then p1, p2, c1, d1.
    EXPECT_NE(gui.getPanel(0x42000001), nullptr);
    // The id counter is shared across types: c1 gets 3 and d1 gets 4 although each is the first of
    // its kind.
    EXPECT_NE(gui.getPanel(0x42000002), nullptr);
    EXPECT_NE(gui.getConsole(0x44000003), nullptr);
    EXPECT_NE(gui.getDebugWindow(0x48000004), nullptr);
    // Lookups check the kind in the id.
    EXPECT_EQ(gui.getConsole(0x42000001), nullptr);
    EXPECT_EQ(gui.getPanel(0x44000000), nullptr);
    // An id with the right type byte but an unused number also gives null.
    EXPECT_EQ(gui.getPanel(0x42000099), nullptr);
    // Created with version 0, the panel still reports version 10.
    EXPECT_EQ(gui.getPanel(0x42000001)->getVersion(), 10);
    EXPECT_EQ(gui.getConsole(0x44000003)->getCommandNames().size(), 3u);  // con, cur, dw
    gui.close(0);
  }
}

TEST_F(GUIMgrTest, CloseKeepsTheKitConsoleAndTheListOfPanelsInStep) {
  const int p1 = gui()->create("p1", GUI_PANEL);
  const int p2 = gui()->create("p2", GUI_PANEL);
  const int p3 = gui()->create("p3", GUI_PANEL);
  // A debug window is created but is not a panel, so it stays out of getPanels. This shows the
  // list holds panels only.
  gui()->create("dw", GUI_DEBUGWINDOW);
  // getPanels keeps the panels in creation order.
  EXPECT_EQ(std::vector<int32_t>(gui()->getPanels().begin(), gui()->getPanels().end()),
            (std::vector<int32_t>{p1, p2, p3}));

  // Closing a panel from the middle removes just that id and keeps the others in order.
  EXPECT_TRUE(gui()->close(p2));
  EXPECT_EQ(std::vector<int32_t>(gui()->getPanels().begin(), gui()->getPanels().end()),
            (std::vector<int32_t>{p1, p3}));
  EXPECT_FALSE(gui()->close(p2));          // no longer registered
  // An id that was never handed out also returns false.
  EXPECT_FALSE(gui()->close(0x48000099));
  // The kit console id is accepted and close reports success, yet the console stays open.
  EXPECT_TRUE(gui()->close(0x44000000));   // never closed
  EXPECT_NE(kitConsole(), nullptr);

  // A shared panel only loses a holder.
  gui()->getPanel(static_cast<uint32_t>(p1))->setReferenceCount(2);
  // With two holders, close only drops the count to 1 and the panel stays registered; the later
  // close(0) still removes it.
  EXPECT_TRUE(gui()->close(p1));
  ASSERT_NE(gui()->getPanel(static_cast<uint32_t>(p1)), nullptr);
  EXPECT_EQ(gui()->getPanel(static_cast<uint32_t>(p1))->getReferenceCount(), 1);

  // close(0) closes everything but the kit console, including the shared p1 and the debug window.
  EXPECT_TRUE(gui()->close(0));
  EXPECT_EQ(gui()->getCount(), 1u);
  EXPECT_TRUE(gui()->getPanels().empty());
  EXPECT_NE(kitConsole(), nullptr);
  session().clear();
  gui()->info(-1);
  // The totals count every object ever opened: 5 is the kit console plus p1, p2, p3 and dw. The
  // current count falls back to 1.
  EXPECT_NE(session().text().find("Total elements opened: 5\n|  Maximum elements opened: 5\n|  Current elements "
                                  "opened :  1\n"),
            std::string::npos)
      << session().text();
}

// One setName call: the id to rename, the new name and the expected result.
struct RenameCase {
  const char* what;
  uint32_t id;
  const char* name;
  int code;
};

TEST_F(GUIMgrTest, SetNameChecksTheNameBeforeTheId) {
  const auto panel = static_cast<uint32_t>(gui()->create("panel", GUI_PANEL));
  // The taken-name cases run before the rename, so "panel" is still the panel's own name and is
  // refused like any other name in use. The unregistered-id case uses an unused name so that it
  // gets past the name checks.
  const RenameCase cases[] = {
      {"empty name", panel, "", -511},
      {"another object's name", panel, "Halvex GDK Console", -255},
      {"its own name", panel, "panel", -255},
      {"unregistered id", 0x42000099, "fresh", -3},
      {"renamed", panel, "renamed", 0},
      {"kit console renamed", kKitConsoleId, "Kit", 0},
  };
  for (const RenameCase& c : cases) {
    session().clear();
    EXPECT_EQ(gui()->setName(c.id, c.name), c.code) << c.what;
    // Only the -255 cases log, and the message quotes the refused name.
    if (c.code == -255) {
      EXPECT_EQ(session().text(), std::string("\n[GUIMgr] Warning: couldn't modify the GUI object name to '") +
                                      c.name + "' as it is already in use.\n");
    }
  }
  EXPECT_EQ(gui()->getPanel(panel)->getName(), "renamed");
  // Renaming the kit console is allowed, unlike closing it.
  EXPECT_EQ(kitConsole()->getName(), "Kit");
}

TEST_F(GUIMgrTest, GetFontLoadsTheEmbeddedStripOnceAndAgainAfterItWasClosed) {
  // The first call loads the font. The second call returns the same id and loads nothing more, as
  // the counts below show.
  const int font = gui()->getFont();
  ASSERT_GT(font, 0);
  EXPECT_EQ(gui()->getFont(), font);
  ImageMgr* images = session().main()->getImageMgr();
  FontMgr* fonts = session().main()->getFontMgr();
  // One image and one font: the strip image behind the font, and the font itself.
  EXPECT_EQ(images->getCount(), 1u);
  EXPECT_EQ(fonts->getCount(), 1u);
  Font* gfont = fonts->get(font);
  EXPECT_EQ(gfont->getName(), "GUI_Font_WhiteAA");
  EXPECT_EQ(gfont->getHeight(), 15);
  // The strip image is marked as owned by a font.
  EXPECT_EQ(images->get(gfont->getImage())->getOwner(), static_cast<uint32_t>(IO_FONT));

  // Closing the font through the font manager makes the next getFont load a fresh font with a new
  // id.
  fonts->close(font);
  const int again = gui()->getFont();
  EXPECT_GT(again, 0);
  EXPECT_NE(again, font);
  // Only one image exists after the reload.
  EXPECT_EQ(images->getCount(), 1u);
}

TEST_F(GUIMgrTest, DebugWindowAndPanelReports) {
  const auto window = static_cast<uint32_t>(gui()->create("Watch", GUI_DEBUGWINDOW));
  const auto panel = static_cast<uint32_t>(gui()->create("Tools", GUI_PANEL));
  // addChild returns the new child widget, or null when its key is already used.
  Widget* child = gui()->getPanel(panel)->addChild(7);
  // A width of 20 is more than the panel's default 15, and the child report below shows it cut
  // down.
  child->setSize(20, 10);
  EXPECT_EQ(gui()->getPanel(panel)->addChild(7), nullptr);  // key taken

  session().clear();
  gui()->getDebugWindow(window)->info(0);
  const std::string windowReport = session().text();
  // The window got number 1 and the panel number 2, because ids continue the count after the kit
  // console. Only the start of the text line is compared, since the text position depends on the
  // font.
  EXPECT_NE(windowReport.find("\n- DebugWindow id 0x48000001 'Watch': \n"
                              "  Number of watches: 0 - Refresh interval: 500ms\n"
                              "  Status: hidden - State: normal - Features: drag&drop bgfit \n"
                              "  Located at (0,0) with 132x160 - Text 'Watch' at ("),
            std::string::npos)
      << windowReport;

  // One panel kind with its time to live and screen, and the report line they produce.
  struct PanelCase {
    int kind, ttl;
    uint32_t screen;
    const char* line;
  };
  // Kind 9 matches no known kind and prints Unknown. A screen id with no screen prints 'no screen'
  // and shows the id in hex instead of a padded number.
  const PanelCase cases[] = {
      {PK_MODELESS, 0, 0, "  RefCount: 1 - Modeless - Attached to screen      0 'default'\n"},
      {PK_MODAL, 0, 0, "  RefCount: 1 - Modal - Attached to screen      0 'default'\n"},
      {PK_EPHEMERAL, 1500, 0, "  RefCount: 1 - Ephemeral (TTL 1500ms) - Attached to screen      0 'default'\n"},
      {9, 0, 0x04000077, "  RefCount: 1 - Unknown - Attached to screen 0x4000077 'no screen'\n"},
  };
  for (const PanelCase& c : cases) {
    Panel& p = *gui()->getPanel(panel);
    p.setKind(c.kind, c.ttl);
    p.setScreen(c.screen);
    session().clear();
    p.info(0);
    // The report prints the panel line, then the panel widget's own status and size, then the
    // child widget's.
    EXPECT_EQ(session().text(), std::string("\n- Panel id 0x42000002 'Tools': \n") + c.line +
                                    "  Status: hidden - State: normal - Features: none\n"
                                    "  Located at (0,0) with 15x15\n"
                                    "  Status: hidden - State: normal - Features: none\n"
                                    "  Located at (0,0) with 15x10\n");  // bounded by the panel
  }
}

// Describes one session shut down with extraObjects panels left open, and what the log must hold
// afterwards.
struct LeakCase {
  int level;
  int extraObjects;
  const char* warning;  // null: none
  bool fullReport;
};

TEST(GUIMgrDestruction, WarnsAboutObjectsLeftOpenButNotTheKitConsole) {
  // With no panels left open nothing is warned, even at LL_DEBUG; the kit console never counts as
  // left open.
  const LeakCase cases[] = {
      {LL_DEBUG, 0, nullptr, false},
      {LL_INFO, 2, "\n[GUIMgr] Warning: your application has left 2 elements opened.\n", false},
      {LL_DEBUG, 2, "\n[GUIMgr] Warning: your application has left 2 elements opened.\n", true},
  };
  for (const LeakCase& c : cases) {
    KitSession session(c.level);
    GUIMgr& gui = *session.main()->getGUIMgr();
    // The names left0 and left1 keep the panels distinct, since a name already in use makes create
    // fail.
    for (int i = 0; i < c.extraObjects; ++i) gui.create("left" + String(1, static_cast<char>('0' + i)), GUI_PANEL);
    session.clear();
    // Terminate destroys the manager. It prints the warning, and the full report appears at
    // LL_DEBUG but not at LL_INFO.
    Main::Terminate();
    const std::string text = session.text();
    EXPECT_EQ(text.find("[GUIMgr] Warning") != std::string::npos, c.warning != nullptr) << text;
    if (c.warning) {
      EXPECT_NE(text.find(c.warning), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("[GUI Manager] Info:") != std::string::npos, c.fullReport) << text;
    if (c.fullReport) {
      // The report counts the 2 leftover panels as the current elements.
      EXPECT_NE(text.find("Current elements opened :  2\n"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace Halvex::testing
