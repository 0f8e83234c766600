#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

// One window per settings folder: the first start holds a lock and listens on a local socket beside the
// settings file; a later start finds the lock, asks the first one to come to the front and ends. Command-line
// runs never come here.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(const QString& settingsFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first: it then holds the lock and listens until it ends. False when
    // another program copy holds it and was asked to show its window.
    bool acquire();
    // The socket's name: its path in the settings folder, or a short name where that path is too long for
    // a socket address.
    QString serverName() const;

signals:
    // Another start asked for the window.
    void activationRequested();

private:
    bool listen();
    bool notifyRunning() const;

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
