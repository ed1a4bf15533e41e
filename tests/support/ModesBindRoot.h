// Root held to file modes for the life of the object: CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH are lowered from this thread's effective set (they stay
// permitted, and are raised again at the end), so a file of root's with mode
// 0000 stops the test's own thread as a service account's unreadable file
// stops the service. Without root there is nothing to lower: modes bind
// already. set() is false when the capabilities could not be changed.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class ModesBindRoot {
public:
    ModesBindRoot() { set_ = change(false); }
    ~ModesBindRoot()
    {
        if (set_ && lowered_)
            change(true);
    }
    ModesBindRoot(const ModesBindRoot&) = delete;
    ModesBindRoot& operator=(const ModesBindRoot&) = delete;
    bool set() const { return set_; }

private:
    bool change(bool raise)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        constexpr unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        if (raise) {
            data[0].effective |= bits & data[0].permitted;
        } else {
            lowered_ = (data[0].effective & bits) != 0;
            data[0].effective &= ~bits;
        }
        return ::syscall(SYS_capset, &header, data) == 0;
    }
    bool set_ = false;
    bool lowered_ = false;
};
