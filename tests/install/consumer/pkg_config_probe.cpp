// Built with nothing but `pkg-config --cflags --libs halvex` and the kit's
// one include: starts the kit, writes one line through its default log and
// shuts it down.
#include "halvex.h"

int main() {
  Halvex::Main* kit = Halvex::Main::Instance();
  if (!kit) return 1;
  kit->getLogMgr()->get(0)->setup("probe", Halvex::LL_INFO, Halvex::LM_STDOUT, "", "", "", "");
  kit->getLogMgr()->get(0)->msg(Halvex::LL_INFO, "pkg-config probe ran\n");
  Halvex::Main::Terminate();
  return 0;
}
