/*
 * Takes two capabilities out of the calling thread's effective set and puts the saved set back on
 * destruction, using the capget and capset system calls directly.
 */
#include "support/FilePermissionsEnforced.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool capabilities(__user_cap_data_struct (&data)[2], bool set) {
    // Process number 0 means the calling thread, and version 3 uses two data blocks.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

FilePermissionsEnforced::FilePermissionsEnforced() {
    __user_cap_data_struct data[2]{};
    if (!capabilities(data, false))
        return;
    m_savedEffective[0] = data[0].effective;
    m_savedEffective[1] = data[1].effective;
    const unsigned overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if ((data[0].effective & overrides) == 0)
        return;
    // The permitted set stays untouched, which is what lets the destructor raise the bits again.
    data[0].effective &= ~overrides;
    m_active = capabilities(data, true);
}

FilePermissionsEnforced::~FilePermissionsEnforced() {
    if (!m_active)
        return;
    __user_cap_data_struct data[2]{};
    if (!capabilities(data, false))
        return;
    data[0].effective = m_savedEffective[0];
    data[1].effective = m_savedEffective[1];
    capabilities(data, true);
}
