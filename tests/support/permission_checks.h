#pragma once
// Makes a folder's permission bits count for the calling thread even when
// the tests run as root (as CI does): lowers the capabilities that let root
// past them from the thread's effective set, and raises them again at the
// end. Other threads keep theirs.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>

namespace qiro::test_support {

class ScopedPermissionChecks {
 public:
  ScopedPermissionChecks() {
    if (syscall(SYS_capget, &header_, saved_) != 0) throw std::runtime_error("capget failed");
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      lowered[capability / 32].effective &= ~(1u << (capability % 32));
    }
    if (syscall(SYS_capset, &header_, lowered) != 0) throw std::runtime_error("capset failed");
  }
  ~ScopedPermissionChecks() { syscall(SYS_capset, &header_, saved_); }
  ScopedPermissionChecks(const ScopedPermissionChecks&) = delete;
  ScopedPermissionChecks& operator=(const ScopedPermissionChecks&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};  // pid 0: this thread
  __user_cap_data_struct saved_[2]{};
};

}  // namespace qiro::test_support
