#pragma once
// The toolkit's message boxes and error report, and the application object that turns an
// exception escaping an event handler into that report.

#include <QApplication>
#include <QString>
#include <QTranslator>

#include <functional>

class QDialog;

// The caption of every box: the executable's name without its extension, unless set.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// Modal, captioned with the application title, one OK button; CR (byte 13) breaks lines.
void ShowMessage(const QString& text);

// The error report: error icon, application title, the message with a full stop appended
// when its last character sorts after the full stop.
void ShowErrorReport(const QString& message);

// The report's text for a message (the full-stop rule alone).
QString ErrorReportText(const QString& message);

// Lets the picture library's warning boxes (warning icon, the library's caption, OK or OK and
// Cancel) come up through this module; they may be asked for from any thread.
void InstallPGMessageBoxHook();

// A program drawing into another program's window brings up no box of its own: while a sink
// is set, the text of every box above (message, error report, the library's warnings) goes
// to it unchanged instead, and the library's warnings are answered OK. An empty sink brings
// the boxes back.
using TMessageSink = std::function<void(const QString& text)>;
void SendMessagesTo(TMessageSink sink);

// Runs a dialog modally so that it shows above a running saver and takes the input the
// saver holds (the saver's keyboard grab is the dialog's while it is up). Returns
// QDialog::exec's result.
int ExecAboveSaver(QDialog& dialog);

// The application object of every mode. Qt's own texts in the standard dialogs (file and
// colour dialogs, message boxes, the password dialog's buttons) come in Finnish, from Qt's
// translations when they are installed.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    // An exception escaping an event handler ends that handler and is reported; the
    // program goes on.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QTranslator m_qtTranslator;
};
