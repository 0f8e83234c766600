/*
 * Collects the runs whose status is 1 or 2, builds one desktop notice naming each such profile
 * once with the total of failed files, and sends it through the session bus's Notify call. The
 * result is true only when the notification server answers with a reply.
 */
#include "app/DesktopNotifier.h"

#include "app/RunHistory.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

namespace {

// Without an address libdbus would try to start a bus of its own (X11 autolaunch); a scheduled run has none.
bool SessionBusAvailable() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

bool NotifyRunProblems(const QList<RunRecord>& records) {
    QStringList names;
    qint64 failed = 0;
    bool error = false;
    QString firstError;
    for (const RunRecord& record : records) {
        // Statuses 1 and 2 are the runs with problems; a single status 2 turns the whole notice
        // into the error one.
        if (record.status != 1 && record.status != 2)
            continue;
        if (!names.contains(record.profile))
            names.append(record.profile);
        failed += record.failed;
        error = error || record.status == 2;
        // The first non-empty error text wins: a run whose error is empty leaves the slot for a
        // later run.
        if (firstError.isEmpty())
            firstError = record.error;
    }
    if (names.isEmpty() || !SessionBusAvailable())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;

    QStringList quoted;
    for (const QString& name : names)
        quoted.append(QStringLiteral("「%1」").arg(name));
    const QString summary = error ? QStringLiteral("Hozamo: バックアップがエラーで終了しました")
                                  : QStringLiteral("Hozamo: 更新に失敗したファイルがあります");
    QString body = QStringLiteral("プロファイル%1").arg(quoted.join(QString()));
    if (failed > 0)
        body += QStringLiteral("で %1 ファイルの更新に失敗しました").arg(failed);
    else
        body += QStringLiteral("のバックアップが完了しませんでした");
    if (!firstError.isEmpty())
        body += u'\n' + firstError;

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    // Urgency 2 (critical) for an error, 1 (normal) for failed files only.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(error ? 2 : 1)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("hozamo"));
    // Notify's arguments in order: app name, replaces-id 0 for a new notice, icon, summary, body,
    // no actions, hints, and an expiry of -1, which leaves the timeout to the server.
    call << QStringLiteral("Hozamo") << quint32(0) << QStringLiteral("hozamo") << summary << body << QStringList()
         << hints << qint32(-1);
    // A missing notification server answers with an error at once; a hung one is not waited for long.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    // An error reply or a timeout counts as not sent.
    return reply.type() == QDBusMessage::ReplyMessage;
}
