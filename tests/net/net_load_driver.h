#pragma once
// The loopback load run shared by the load test and the network benchmark: a
// server and several clients (each its own NetTCP) exchange DataNets of mixed
// sizes. Every client keeps a bounded number of DataNets in flight; the server
// checks each one it receives and sends it back, and the client checks the echo.
// The receive path checks hash and Aux on arrival; the run checks Msg, Size and
// every payload byte, and that nothing was dropped.
#include <cstdint>
#include <string>
#include <vector>

namespace Halvex {

class NetTCP;

namespace netload {

struct LoadConfig {
  int clients = 8;
  int dataNetsPerClient = 10000;  // in each direction
  int window = 16;                // DataNets a client keeps in flight
  int fullSizeEvery = 2500;       // one DataNet in this many has the largest size
  int timeLimitMs = 120000;
};

struct LoadResult {
  bool ok = false;
  std::string failure;
  uint64_t dataNets = 0;   // both directions
  uint64_t wireBytes = 0;  // frames, headers included, both directions
  int fullSize = 0;        // DataNets of the largest size, both directions
  double seconds = 0;
  // Round trips (send to checked echo) of every DataNet, in microseconds.
  std::vector<double> roundTripUs;
};

// The value below which `share` (0..1) of `values` lie; 0 for none.
double percentile(std::vector<double> values, double share);

// Size of DataNet `index` of `client`: mostly 0 to 64 KiB in four ranges, and
// the largest size allowed once every fullSizeEvery.
uint32_t payloadSize(int client, int index, const LoadConfig& config);

// Deterministic content of DataNet `index` of `client`.
void fillPayload(uint8_t* out, uint32_t size, int client, int index);

// Runs the exchange with `server` as the server role (started and closed here).
LoadResult runLoad(NetTCP& server, const LoadConfig& config);

}  // namespace netload
}  // namespace Halvex
