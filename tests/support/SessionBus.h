#pragma once

#include <memory>

#include <QProcess>
#include <QString>

/// A D-Bus session bus of the test's own: `dbus-daemon --session` started on a private socket, stopped
/// when the object goes away.
///
///     SessionBus bus;
///     if (!bus.start()) GTEST_SKIP() << bus.problem();
///     env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    /// False, with problem(), when dbus-daemon is missing or did not start.
    bool start();
    QString address() const { return m_address; }
    QString problem() const { return m_problem; }

private:
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_problem;
};
