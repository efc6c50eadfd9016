#include "platform/MessageBox.h"

#include "platform/Input.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>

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

bool ShowBoxHere(const TBoxRequest& request) {
    const QMessageBox::Icon icon = request.kind == TBoxRequest::ErrorReport ? QMessageBox::Critical
                                   : request.kind == TBoxRequest::Warning   ? QMessageBox::Warning
                                                                            : QMessageBox::NoIcon;
    // The error report shows its message as it is.
    const QString text =
        request.kind == TBoxRequest::ErrorReport ? request.text : BreakLines(request.text);
    QMessageBox box(icon, request.caption, text,
                    request.okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    return ExecAboveSaver(box) == QMessageBox::Ok;
}

bool ShowBox(const TBoxRequest& request) {
    if (Sink()) return Sink()(request);
    return ShowBoxHere(request);
}

void ShowMessage(const QString& text) {
    ShowBox({TBoxRequest::Message, ApplicationTitle(), text});
}

QString ErrorReportText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

void ShowErrorReport(const QString& message) {
    ShowBox({TBoxRequest::ErrorReport, ApplicationTitle(), ErrorReportText(message)});
}

int ExecAboveSaver(QDialog& dialog) {
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    // A window manager stacks the windows it manages among its own and, over an
    // override-redirect saver, puts a box it manages beneath it: a box of a saver bypasses it
    // too, so that it stands where we raise it and has the keyboard the saver hands it, with
    // any window manager or none.
    if (SaverWindowExists()) dialog.setWindowFlag(Qt::X11BypassWindowManagerHint);
    TGrabPause pause(&dialog);
    return dialog.exec();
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
