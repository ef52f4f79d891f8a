#pragma once

/// While alive, the calling thread loses root's right to pass over file permissions (CAP_DAC_OVERRIDE and
/// CAP_DAC_READ_SEARCH leave its effective set), so that a file made unreadable with chmod is unreadable
/// to it: the tests run as root, where chmod alone stops nothing. Files the thread owns stay writable as
/// their modes allow. active() is false where the capabilities could not be changed.
class FilePermissionsEnforced {
public:
    FilePermissionsEnforced();
    ~FilePermissionsEnforced();
    FilePermissionsEnforced(const FilePermissionsEnforced&) = delete;
    FilePermissionsEnforced& operator=(const FilePermissionsEnforced&) = delete;

    bool active() const { return m_active; }

private:
    bool m_active = false;
    unsigned m_savedEffective[2] = {0, 0};
};
