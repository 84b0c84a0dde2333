#pragma once
// The bare peer of the kit's design: one thread waits on every connection with
// epoll (non-blocking sockets), cuts whole frames out of the streams, checks
// their hash and Aux and hands them to one application thread through a queue;
// that thread checks each DataNet and writes its echo. Its clients are the
// blocking clients of the bare baseline.
#include "net_load_driver.h"

namespace bench {

Halvex::netload::LoadResult runEpollLoad(const Halvex::netload::LoadConfig& config);

}  // namespace bench
