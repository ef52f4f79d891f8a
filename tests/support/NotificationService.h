#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

/// A desktop notification service for tests (org.freedesktop.Notifications on a bus of the test's own):
/// it records every notification and then, as told, has the user click it, closes it, or leaves it.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    enum class Answer { Click, Close, Nothing };

    struct Shown {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
    };

    /// Connects to the bus at the address and takes the service's name; isRegistered() says whether it could.
    explicit NotificationService(const QString& busAddress);
    ~NotificationService() override;

    bool isRegistered() const { return m_registered; }
    void setAnswer(Answer answer) { m_answer = answer; }
    const QList<Shown>& shown() const { return m_shown; }

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    void emitSignal(const QString& name, const QVariantList& arguments);

    QDBusConnection m_bus;
    bool m_registered = false;
    Answer m_answer = Answer::Close;
    QList<Shown> m_shown;
    uint m_nextId = 1;
};
