// bench_registry: a manager's registry by name. Creates 20,000 named objects in
// one manager (the log manager, whose objects cost little to build, so the
// registry's own work shows) and closes them again, against a std::unordered_map
// of names doing the same: refuse a name in use, build the object, file it;
// then take each out and destroy it. Times are this thread's processor time;
// the two run in turns, and the median of the rounds is reported.
// Run: bench_registry [objects, default 20000] [rounds, default 7]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/main.h"
#include "log/log_mgr.h"
#include "thread_clock.h"

namespace {

struct PlainObject {
  uint32_t id;
  std::string name;
};

std::vector<std::string> names(int count) {
  std::vector<std::string> result;
  result.reserve(count);
  char text[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, "tileset-%06d", i);
    result.emplace_back(text);
  }
  return result;
}

double kitRound(Halvex::LogMgr& logs, const std::vector<std::string>& all, std::vector<int>& ids) {
  const double start = threadSeconds();
  ids.clear();
  for (const std::string& name : all) {
    const int id = logs.create(Halvex::String(name.data(), name.size()), 0);
    if (id <= 0) std::abort();
    ids.push_back(id);
  }
  for (int id : ids) logs.close(id);
  return threadSeconds() - start;
}

double mapRound(const std::vector<std::string>& all) {
  const double start = threadSeconds();
  std::unordered_map<std::string, PlainObject*> byName;
  uint32_t nextId = 1;
  for (const std::string& name : all) {
    if (byName.count(name)) std::abort();
    auto* object = new PlainObject{nextId++, name};
    byName.emplace(object->name, object);
  }
  for (const std::string& name : all) {
    auto it = byName.find(name);
    delete it->second;
    byName.erase(it);
  }
  return threadSeconds() - start;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  if (count <= 0 || rounds <= 0) return 2;
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);

  Halvex::Main* main = Halvex::Main::Instance();
  Halvex::LogMgr& logs = *main->getLogMgr();
  const std::vector<std::string> all = names(count);
  std::vector<int> ids;
  ids.reserve(count);
  std::vector<double> kit, map, ratio;
  for (int r = 0; r < rounds; ++r) {
    // Alternate which goes first, so neither always meets a cold cache.
    double k = 0, m = 0;
    if (r % 2) {
      m = mapRound(all);
      k = kitRound(logs, all, ids);
    } else {
      k = kitRound(logs, all, ids);
      m = mapRound(all);
    }
    kit.push_back(k);
    map.push_back(m);
    ratio.push_back(k / m);
  }
  const double perOp = 1e9 / (2.0 * count);  // a create and a close per object
  std::printf("%d named objects created and closed, %d rounds (median [fastest .. slowest])\n", count, rounds);
  std::printf("  kit registry      %8.1f ns per create or close [%7.1f .. %7.1f]\n", median(kit) * perOp,
              *std::min_element(kit.begin(), kit.end()) * perOp, *std::max_element(kit.begin(), kit.end()) * perOp);
  std::printf("  unordered_map     %8.1f ns per create or close [%7.1f .. %7.1f]\n", median(map) * perOp,
              *std::min_element(map.begin(), map.end()) * perOp, *std::max_element(map.begin(), map.end()) * perOp);
  std::printf("kit / unordered_map: %.2f (median of the rounds' ratios; goal <= 2)\n", median(ratio));
  Halvex::Main::Terminate();
  return 0;
}
