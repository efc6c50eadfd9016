/*
 * Registers the function that shows the picture library's warning boxes and returns the answer,
 * handing calls from other threads to the interface thread.
 */
#include "slideshow/PGMessageBoxHook.h"

#include "PGWarning.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QThread>

void InstallPGMessageBoxHook() {
    SetPGMessageBoxHook(
        [](const std::string& text, const std::string& caption, TPGMessageBoxButtons buttons) {
            auto ask = [&] {
                return ShowBox({TBoxRequest::Warning, QString::fromStdString(caption),
                                QString::fromStdString(text), buttons == pgmbOKCancel});
            };
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) return buttons == pgmbOK;
            // A blocking queued call to the thread it is made from would deadlock.
            if (QThread::currentThread() == app->thread()) return ask();
            // Widgets live on the user-interface thread only.
            bool answer = false;
            // Waits until ask has run, so the references captured from this stack stay valid.
            QMetaObject::invokeMethod(
                app, [&] { answer = ask(); }, Qt::BlockingQueuedConnection);
            return answer;
        });
}
