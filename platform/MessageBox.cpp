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
    static std::optional<QString> Title;
    return Title;
}

// CR LF, a lone CR and a lone LF each break a line.
QString BreakLines(QString Text) {
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return Text;
}

TMessageSink& Sink() {
    static TMessageSink Sink;
    return Sink;
}

} // namespace

QString ApplicationTitle() {
    if (TitleOverride()) return *TitleOverride();
    QString Path = QCoreApplication::instance()
                       ? QCoreApplication::applicationFilePath()
                       : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(Path).completeBaseName();
}

void SetApplicationTitle(const QString& Title) {
    TitleOverride() = Title;
}

void SendMessagesTo(TMessageSink NewSink) {
    Sink() = std::move(NewSink);
}

bool ShowBoxHere(const TBoxRequest& Request) {
    const QMessageBox::Icon Icon = Request.kind == TBoxRequest::ErrorReport ? QMessageBox::Critical
                                   : Request.kind == TBoxRequest::Warning   ? QMessageBox::Warning
                                                                            : QMessageBox::NoIcon;
    // The error report shows its message as it is.
    const QString Text =
        Request.kind == TBoxRequest::ErrorReport ? Request.text : BreakLines(Request.text);
    QMessageBox Box(Icon, Request.caption, Text,
                    Request.okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    Box.setTextFormat(Qt::PlainText);
    return ExecAboveSaver(Box) == QMessageBox::Ok;
}

bool ShowBox(const TBoxRequest& Request) {
    if (Sink()) return Sink()(Request);
    return ShowBoxHere(Request);
}

void ShowMessage(const QString& Text) {
    ShowBox({TBoxRequest::Message, ApplicationTitle(), Text});
}

QString ErrorReportText(const QString& Message) {
    if (!Message.isEmpty() && Message.back() > QLatin1Char('.')) return Message + QLatin1Char('.');
    return Message;
}

void ShowErrorReport(const QString& Message) {
    ShowBox({TBoxRequest::ErrorReport, ApplicationTitle(), ErrorReportText(Message)});
}

int ExecAboveSaver(QDialog& Dialog) {
    Dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    // A window manager stacks the windows it manages among its own and, over an
    // override-redirect saver, puts a box it manages beneath it: a box of a saver bypasses it
    // too, so that it stands where we raise it and has the keyboard the saver hands it, with
    // any window manager or none.
    if (SaverWindowExists()) Dialog.setWindowFlag(Qt::X11BypassWindowManagerHint);
    TGrabPause Pause(&Dialog);
    return Dialog.exec();
}

TApplication::TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {
    // Without the translations installed the labels stay in English.
    if (m_qtTranslator.load(QStringLiteral("qtbase_fi"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_qtTranslator);
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& e) {
        ShowErrorReport(QString::fromUtf8(e.what()));
    }
    return false;
}
