#pragma once
// Tests run as root, whom file modes do not stop: a read-only folder is read-only for the
// calling thread only while root's override of them is set aside.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quilltest {

// While the object lives, the calling thread honours file modes as another user would
// (the capabilities that pass them by are off its effective set, and come back after).
class TFileModesHonoured {
 public:
  TFileModesHonoured() {
    if (::geteuid() != 0) return;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &=
        ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH) | CAP_TO_MASK(CAP_FOWNER));
    lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~TFileModesHonoured() {
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
  }
  TFileModesHonoured(const TFileModesHonoured&) = delete;
  TFileModesHonoured& operator=(const TFileModesHonoured&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool lowered_ = false;
};

}  // namespace quilltest
