#pragma once
// Result codes of NetTCP::close, beside the NetResult codes of the other
// calls (net_tcp.h). NE_NOTHING_STARTED shares -1 with NE_ROLE_ACTIVE, which
// only the start calls return.
namespace Halvex {

enum NetCloseResult : int {
  NE_NOTHING_STARTED = -1,  // close: neither role was started
};

}  // namespace Halvex
