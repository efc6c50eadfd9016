#pragma once
// The toolkit's message boxes and error report, and the application object that turns an
// exception escaping an event handler into that report.

#include <QApplication>
#include <QString>
#include <QTranslator>

#include <cstdint>
#include <functional>

class QDialog;

// The caption of every box: the executable's name without its extension, unless set.
QString ApplicationTitle();
void SetApplicationTitle(const QString& Title);

// A box of ours as it is asked for: the simple message (no icon, OK), the error report (error
// icon, OK) or a warning of the picture library (warning icon, OK or OK and Cancel). The text
// is what the box shows, CR (byte 13) breaking lines.
struct TBoxRequest {
    enum TKind : uint8_t { Message, ErrorReport, Warning } kind = Message;
    QString caption;
    QString text;
    bool okCancel = false;
};

// Shows the box modally above a running saver (or hands it to the sink, below); true when it
// was answered OK.
bool ShowBox(const TBoxRequest& Request);

// The same, always on this display, whatever sink is set.
bool ShowBoxHere(const TBoxRequest& Request);

// Modal, captioned with the application title, one OK button; CR (byte 13) breaks lines.
void ShowMessage(const QString& Text);

// The error report: error icon, application title, the message with a full stop appended
// when its last character sorts after the full stop.
void ShowErrorReport(const QString& Message);

// The report's text for a message (the full-stop rule alone).
QString ErrorReportText(const QString& Message);

// A program drawing into another program's window brings up no box of its own: while a sink
// is set, every box above (message, error report, the library's warnings) goes to it instead,
// and its result is the box's answer (true for OK). An empty sink brings the boxes back.
using TMessageSink = std::function<bool(const TBoxRequest& Request)>;
void SendMessagesTo(TMessageSink Sink);

// Runs a dialog modally so that it shows above a running saver and takes the input the
// saver holds (the saver's keyboard grab is the dialog's while it is up). Returns
// QDialog::exec's result.
int ExecAboveSaver(QDialog& Dialog);

// The application object of every mode. Qt's own texts in the standard dialogs (file and
// colour dialogs, message boxes, the password dialog's buttons) come in Finnish, from Qt's
// translations when they are installed.
class TApplication : public QApplication {
public:
    TApplication(int& Argc, char** Argv);
    // An exception escaping an event handler ends that handler and is reported; the
    // program goes on.
    bool notify(QObject* Receiver, QEvent* Event) override;

private:
    QTranslator m_qtTranslator;
};
