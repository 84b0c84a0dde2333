#pragma once
// What the bare peers of the network benchmark share: the kit's framing done by
// hand (header, payload, xxHash32, XOR) on plain sockets, the blocking clients
// that drive every peer the same way, and the loopback set-up.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/datanet.h"
#include "net_load_driver.h"

namespace bench {

bool sendAll(int fd, const uint8_t* data, size_t size);
// Frames a DataNet into `frame` as the kit does: header, payload, hash, XOR.
void encode(std::vector<uint8_t>& frame, int32_t msg, int32_t aux, const uint8_t* payload, uint32_t size);
// Reads one frame into `frame` (XOR undone) and checks its hash and Aux.
bool decode(int fd, std::vector<uint8_t>& frame, int32_t expectedAux, Halvex::DataNet& dn);
// Whether a frame holds DataNet `index` of `client` (its payload after the header).
bool matches(const Halvex::DataNet& dn, const uint8_t* payload, int client, int index,
             const Halvex::netload::LoadConfig& config, std::vector<uint8_t>& scratch);

struct Shared {
  std::atomic<bool> failed{false};
};

// One client on a blocking socket: a writer keeps `window` DataNets in flight, a
// reader checks the echoes and notes each round trip in microseconds.
void runClient(int fd, int client, const Halvex::netload::LoadConfig& config, Shared& shared,
               std::vector<double>& roundTripUs);

// Connected loopback pairs, one per client (TCP_NODELAY on both ends); false
// with `failure` set when they cannot be made.
bool connectPairs(int count, std::vector<int>& clientFds, std::vector<int>& serverFds, std::string& failure);
using ServeFn = std::function<void(const std::vector<int>&, Shared&)>;
using ClientFn = std::function<void(int fd, int client, Shared&, std::vector<double>& roundTripUs)>;
// Runs `serve` (the server side, over every server end) beside one `client` per
// client end (the blocking runClient when empty) and fills in the figures.
Halvex::netload::LoadResult runWithClients(const Halvex::netload::LoadConfig& config, const ServeFn& serve,
                                           const ClientFn& client = ClientFn());

}  // namespace bench
