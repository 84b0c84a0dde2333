#pragma once
// The calling thread's processor time: what the benches compare, since it
// leaves out the time other processes take the core away on a busy machine.
#include <time.h>

inline double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
