#pragma once

#include <QObject>

class QSocketNotifier;

/// Turns SIGINT and SIGTERM into a Qt signal delivered by the event loop, so an interrupted unattended run
/// can cancel as the cancel button would instead of dying mid-write. One instance at a time.
class InterruptNotifier : public QObject {
    Q_OBJECT
public:
    explicit InterruptNotifier(QObject* parent = nullptr);
    ~InterruptNotifier() override;

signals:
    void interrupted(int signalNumber);

private:
    void readSignal();
    QSocketNotifier* m_notifier = nullptr;
};
