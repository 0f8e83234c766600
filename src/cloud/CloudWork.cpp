/*
 * Runs S3 work on a worker thread while a local event loop keeps the window painting, then
 * restores the window and the cursor and raises any error from the work on the caller's thread. It
 * also shows an action's errors in a message box, gets the shared connection's settings,
 * connecting it if needed, and formats a refused request for the user.
 */
#include "cloud/CloudWork.h"

#include "cloud/DataModuleCloudHook.h"
#include "cloud/TdmAws.h"
#include "settings/AppError.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <exception>

namespace {

// Keeps the window open while its work runs: the work's caller is still on the stack.
class RefuseClose : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return false;
    }
};

} // namespace

void runCloudWork(QWidget* window, const std::function<void()>& work, bool disableWindow) {
    std::exception_ptr error;
    // work and error are captured by reference; both outlive the thread because it is waited for
    // before this function returns.
    QThread* thread = QThread::create([&work, &error] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    });
    QEventLoop loop;
    // Queued, so a thread that finishes before loop.exec() is entered still ends the loop: the
    // quit waits in this thread's event queue.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);

    // The window may be destroyed while the loop handles events; the QPointer then reads null and
    // the clean-up below skips it.
    QPointer<QWidget> guarded(window);
    RefuseClose refuseClose;
    // Recorded so that a window that was already disabled is not enabled when the work ends.
    const bool wasEnabled = window && window->isEnabled();
    if (window) {
        window->installEventFilter(&refuseClose);
        if (disableWindow)
            window->setEnabled(false);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    thread->start();
    // The loop may also end because the application is quitting: the work is then waited for here.
    loop.exec();
    // Deleting a running QThread is not allowed, so the work must have returned before the delete.
    thread->wait();
    delete thread;
    QApplication::restoreOverrideCursor();
    if (guarded) {
        guarded->removeEventFilter(&refuseClose);
        if (disableWindow && wasEnabled)
            guarded->setEnabled(true);
    }
    // Raised only after the cursor and the window are restored, so an error leaves neither behind.
    if (error)
        std::rethrow_exception(error);
}

void guardCloudAction(QWidget* parent, const std::function<void()>& action) {
    try {
        // Exceptions not derived from std::exception are not caught here and pass on to the
        // caller.
        action();
    } catch (const AppError& error) {
        MessageBox::critical(parent, error.text());
    } catch (const std::exception& error) {
        MessageBox::critical(parent, QString::fromLocal8Bit(error.what()));
    }
}

std::optional<S3ConnectionInfo> sharedConnection(QWidget* parent) {
    if (!dmAws)
        return std::nullopt;
    // A connection is built only when no client exists yet; if that fails the user is told and
    // there is no value.
    if (!dmAws->s3Service_1 && !dmAws->CONECT_S3Service(true, TdmAws::kCredentialsFileName)) {
        MessageBox::information(parent, DataModuleCloudHook::kNotConnectedText);
        return std::nullopt;
    }
    return dmAws->s3Service_1->ConnectionInfo();
}

QString refusalText(const QString& what, const QString& statusMessage) {
    // The two parts are joined with a CR LF line break.
    return what + QStringLiteral("\r\n") + statusMessage;
}
