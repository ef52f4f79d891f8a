#pragma once

#include <QString>
#include <QStringList>

#include "platform/BackgroundSchedule.h"

/// The background schedule as a systemd user timer and the service it starts, in the user's own unit
/// folder ($XDG_CONFIG_HOME/systemd/user), run by the user's systemd through `systemctl --user`.
class SystemdUserTimer : public BackgroundSchedule {
public:
    /// The unit folder and the systemctl program; empty for the user's folder and the systemctl of PATH.
    explicit SystemdUserTimer(QString unitFolder = {}, QString systemctl = {});

    bool enable(const QStringList& command, const Timing& timing, QString* why) override;
    bool disable(QString* why) override;
    Status status() override;

    QString unitFolder() const { return m_unitFolder; }
    static QString serviceName() { return QStringLiteral("lumora-patcher-update.service"); }
    static QString timerName() { return QStringLiteral("lumora-patcher-update.timer"); }

    /// The command as ExecStart takes it: every word in double quotes with systemd's escapes, "%" and "$"
    /// doubled, so that blanks, quotes and backslashes reach the program as they are and nothing is
    /// expanded. Empty, with why, for a word systemd cannot carry (a line break or another control
    /// character) or a program path that is not absolute.
    static QString execStart(const QStringList& command, QString* why);
    /// The units' texts.
    static QString serviceUnit(const QString& execStartLine);
    static QString timerUnit(const Timing& timing);
    /// The calendar expression of a timing ("*-*-* 00/6:00:00"), and the timing read back from one (as
    /// the status shows it); empty for a timing that has none.
    static QString onCalendar(const Timing& timing);
    static QString describe(const QString& onCalendarValue);

private:
    /// Runs systemctl --user with the arguments; false with what failed and systemctl's own words.
    bool systemctl(const QStringList& arguments, QString* output, QString* why) const;

    QString m_unitFolder;
    QString m_systemctl;
};
