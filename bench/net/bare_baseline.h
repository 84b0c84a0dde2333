#pragma once
// The bare baseline of the network benchmark: the same exchange as the kit's load
// run (same sizes and contents, every DataNet framed, XOR-ed, hashed with xxHash32
// and checked on both sides), on plain blocking loopback sockets with a thread per
// connection and per direction, and no kit at all.
#include "net_load_driver.h"

namespace bench {

Halvex::netload::LoadResult runBareLoad(const Halvex::netload::LoadConfig& config);

}  // namespace bench
