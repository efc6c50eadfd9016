#include "platform/MessageBox.h"

#include "pgraphic/PGWarning.h"
#include "platform/Input.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QThread>

#include <exception>
#include <optional>

namespace {

std::optional<QString>& TitleOverride() {
    static std::optional<QString> title;
    return title;
}

// CR LF, a lone CR and a lone LF each break a line.
QString BreakLines(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

TMessageSink& Sink() {
    static TMessageSink sink;
    return sink;
}

int ShowBox(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    return ExecAboveSaver(box);
}

} // namespace

QString ApplicationTitle() {
    if (TitleOverride()) return *TitleOverride();
    QString path = QCoreApplication::instance()
                       ? QCoreApplication::applicationFilePath()
                       : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(path).completeBaseName();
}

void SetApplicationTitle(const QString& title) {
    TitleOverride() = title;
}

void SendMessagesTo(TMessageSink sink) {
    Sink() = std::move(sink);
}

void ShowMessage(const QString& text) {
    if (Sink()) return Sink()(text);
    ShowBox(QMessageBox::NoIcon, BreakLines(text));
}

QString ErrorReportText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

void ShowErrorReport(const QString& message) {
    if (Sink()) return Sink()(ErrorReportText(message));
    ShowBox(QMessageBox::Critical, ErrorReportText(message));
}

int ExecAboveSaver(QDialog& dialog) {
    // A box of the saver must come up above it even under a window manager that stacks
    // managed windows below override-redirect ones.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    TGrabPause pause(&dialog);
    return dialog.exec();
}

void InstallPGMessageBoxHook() {
    SetPGMessageBoxHook(
        [](const std::string& text, const std::string& caption, TPGMessageBoxButtons buttons) {
            auto ask = [&] {
                if (Sink()) {
                    Sink()(QString::fromStdString(text));
                    return true;
                }
                QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption),
                                BreakLines(QString::fromStdString(text)),
                                buttons == pgmbOKCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                        : QMessageBox::Ok);
                box.setTextFormat(Qt::PlainText);
                return ExecAboveSaver(box) == QMessageBox::Ok;
            };
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) return buttons == pgmbOK;
            if (QThread::currentThread() == app->thread()) return ask();
            // Widgets live on the user-interface thread only.
            bool answer = false;
            QMetaObject::invokeMethod(
                app, [&] { answer = ask(); }, Qt::BlockingQueuedConnection);
            return answer;
        });
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Without the translations installed the labels stay in English.
    if (m_qtTranslator.load(QStringLiteral("qtbase_fi"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_qtTranslator);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorReport(QString::fromUtf8(e.what()));
    }
    return false;
}
