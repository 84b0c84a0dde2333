#pragma once
// A NetTCP instance a test or bench makes beside Main's own: closed before it
// is deleted, as every extra instance must be.
#include <memory>

#include "net/net_tcp.h"

namespace Halvex::testing {

struct NetCloser {
  void operator()(NetTCP* net) const {
    net->close();
    delete net;
  }
};
using ClientNet = std::unique_ptr<NetTCP, NetCloser>;

}  // namespace Halvex::testing
