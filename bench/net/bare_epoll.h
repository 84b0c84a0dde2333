#pragma once
// The bare peer of the kit's design: on the server, one thread waits on every
// connection with epoll (non-blocking sockets), cuts whole frames out of the
// streams, checks their hash and Aux and hands them to one application thread
// through a queue; that thread checks each DataNet and writes its echo. Each
// client is built the same way, as the kit's client role is: a network thread
// reads its connection and hands whole checked frames through a queue to the
// client's application thread, which sends and checks the echoes.
#include "net_load_driver.h"

namespace bench {

Halvex::netload::LoadResult runEpollLoad(const Halvex::netload::LoadConfig& config);

}  // namespace bench
