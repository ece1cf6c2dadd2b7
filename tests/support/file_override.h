#pragma once
// Running without the file-permission override. Tests run as root, for whom a file of mode 0200
// or 0000 reads like any other (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH): to see what a user who
// may not read a file sees, these capabilities are taken away.
//
//   - WithoutFileOverride: for the calling thread, while it lives (capabilities are a thread's
//     own; they come back from the permitted set at its end).
//   - dropFileOverrideForExec(): in a child after fork, before exec: the program it runs never
//     gets them (they leave the bounding, inheritable and ambient sets).
//
// For a user without these capabilities both change nothing.

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdint>

namespace pelorin::test {

inline constexpr std::array<int, 2> kFileOverride = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};

struct Capabilities {
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};

  static Capabilities ofThisThread() {
    Capabilities c;
    (void)::syscall(SYS_capget, &c.head, c.data.data());
    return c;
  }
  bool set() { return ::syscall(SYS_capset, &head, data.data()) == 0; }
  static void clear(std::uint32_t& set, int cap) { set &= ~(1U << (static_cast<unsigned>(cap) % 32)); }
  __user_cap_data_struct& of(int cap) { return data[static_cast<std::size_t>(cap) / 32]; }
};

class WithoutFileOverride {
 public:
  WithoutFileOverride() : before_(Capabilities::ofThisThread()) {
    Capabilities without = before_;
    for (const int cap : kFileOverride) Capabilities::clear(without.of(cap).effective, cap);
    (void)without.set();
  }
  ~WithoutFileOverride() { (void)before_.set(); }
  WithoutFileOverride(const WithoutFileOverride&) = delete;
  WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

 private:
  Capabilities before_;
};

// In a child after fork, before exec; false when the capabilities stay (the caller may go on:
// without them to begin with, nothing was to be dropped).
inline bool dropFileOverrideForExec() {
  bool dropped = true;
  for (const int cap : kFileOverride)
    if (::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) == 1)
      dropped = ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) == 0 && dropped;
  Capabilities c = Capabilities::ofThisThread();
  for (const int cap : kFileOverride) Capabilities::clear(c.of(cap).inheritable, cap);
  dropped = c.set() && dropped;
  (void)::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  return dropped;
}

}  // namespace pelorin::test
