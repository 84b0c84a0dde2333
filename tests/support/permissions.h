#pragma once
// Test helper: makes file permissions bind the calling thread even when the
// tests run as root, so "cannot write here" cases can be tested honestly.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Halvex::testing {

// While it lives, the calling thread has dropped the capabilities that let
// root ignore permission bits (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH,
// CAP_FOWNER) from its effective set; they come back at the end of the scope.
// Capabilities belong to each thread, so no other thread is affected. For a
// user without them it changes nothing, and permissions bind anyway.
class PermissionsEnforced {
 public:
  PermissionsEnforced() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    for (const unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      lowered[cap / 32].effective &= ~(1u << (cap % 32));
    lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~PermissionsEnforced() {
    if (lowered_) syscall(SYS_capset, &header_, saved_);
  }
  PermissionsEnforced(const PermissionsEnforced&) = delete;
  PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;

  // True when permission bits now bind this thread: it never had the
  // capabilities (not root), or it gave them up.
  bool binding() const { return lowered_ || geteuid() != 0; }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

}  // namespace Halvex::testing
