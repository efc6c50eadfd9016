#include "platform/providers/PasswordPrompt.h"

#include "platform/XErrorTrap.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>

#include <cstring>

namespace {

// After a wrong password the prompt waits this long before it lets the user try again.
constexpr int WrongPasswordPauseMs = 2000;

Display* QtDisplay() {
    auto* X11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return X11 ? X11->display() : nullptr;
}

// The saver holds the keyboard: while the prompt is up the grab is the prompt's. A client's
// new grab replaces its own old one at once, so moving the grab from one of our windows to the
// other leaves no moment in which another client could take the keyboard; unmapping the grab
// window would.
class TKeyboardTakeOver : public QObject {
public:
    TKeyboardTakeOver(QWidget* Dialog, unsigned long Saver) : m_dialog(Dialog), m_saver(Saver) {
        Dialog->installEventFilter(this);
        m_retry.setInterval(50);
        connect(&m_retry, &QTimer::timeout, this, &TKeyboardTakeOver::Grab);
    }
    ~TKeyboardTakeOver() override { GiveBack(); }

    // Hands the grab back to the saver while the prompt is still mapped.
    void GiveBack() {
        m_retry.stop();
        Display* D = QtDisplay();
        if (!D || m_givenBack) return;
        m_givenBack = true;
        TXErrorTrap Trap(D);
        if (m_saver && XWindowExists(m_saver)) {
            XGrabKeyboard(D, m_saver, False, GrabModeAsync, GrabModeAsync, CurrentTime);
            XSetInputFocus(D, m_saver, RevertToParent, CurrentTime);
        } else {
            XUngrabKeyboard(D, CurrentTime);
        }
        XFlush(D);
    }

    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Show) QTimer::singleShot(0, this, &TKeyboardTakeOver::Grab);
        return false;
    }

private:
    void Grab() {
        Display* D = QtDisplay();
        if (!D || !m_dialog->isVisible() || m_givenBack) return;
        TXErrorTrap Trap(D);
        // Not yet viewable: try again shortly; the saver keeps the grab meanwhile.
        const Window Prompt = m_dialog->winId();
        if (XGrabKeyboard(D, Prompt, False, GrabModeAsync, GrabModeAsync, CurrentTime) !=
            GrabSuccess) {
            m_retry.start();
            return;
        }
        m_retry.stop();
        XSetInputFocus(D, Prompt, RevertToParent, CurrentTime);
        XFlush(D);
    }

    QWidget* m_dialog;
    unsigned long m_saver;
    QTimer m_retry;
    bool m_givenBack = false;
};

class TPasswordPrompt : public QDialog {
public:
    TPasswordPrompt(std::string Hash, const std::string& Problem, unsigned long Saver)
        : m_hash(std::move(Hash)), m_takeOver(this, Saver) {
        setWindowTitle(PasswordDialogTitle());
        setWindowFlag(Qt::WindowStaysOnTopHint);
        auto* Layout = new QVBoxLayout(this);
        if (!Problem.empty()) {
            auto* Why = new QLabel(QString::fromStdString(Problem) +
                                       QStringLiteral("\nSalasanaa ei voi tarkistaa, joten "
                                                      "näytönsäästäjä pysyy lukittuna."),
                                   this);
            Why->setObjectName(QStringLiteral("problem"));
            Why->setTextFormat(Qt::PlainText);
            Layout->addWidget(Why);
        }
        Layout->addWidget(new QLabel(QStringLiteral("Anna näytönsäästäjän salasana:"), this));
        m_password = PasswordField(this);
        Layout->addWidget(m_password);
        m_message = new QLabel(this);
        Layout->addWidget(m_message);
        m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        Layout->addWidget(m_buttons);
        connect(m_buttons, &QDialogButtonBox::accepted, this, &TPasswordPrompt::Check);
        connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        m_password->setFocus();
    }

    bool Right() const { return m_right; }

    // Every way out (the right password, a wrong one, Cancel, Escape) comes here before the
    // prompt is unmapped.
    void done(int Result) override {
        m_takeOver.GiveBack();
        QDialog::done(Result);
    }

private:
    void Check() {
        const std::unique_ptr<TSecret> Password = TakeText(m_password);
        // An empty hash (a problem) matches nothing.
        if (PasswordMatches(Password->View(), m_hash)) {
            m_right = true;
            accept();
            return;
        }
        // As lock screens do: no next try for a while.
        m_message->setText(QStringLiteral("Väärä salasana."));
        m_password->setEnabled(false);
        m_buttons->setEnabled(false);
        QTimer::singleShot(WrongPasswordPauseMs, this, &QDialog::reject);
    }

    std::string m_hash;
    TKeyboardTakeOver m_takeOver;
    QLineEdit* m_password;
    QLabel* m_message;
    QDialogButtonBox* m_buttons;
    bool m_right = false;
};

} // namespace

QString PasswordDialogTitle() {
    return QStringLiteral("Näytönsäästäjän salasana");
}

QLineEdit* PasswordField(QWidget* Parent) {
    auto* Edit = new QLineEdit(Parent);
    Edit->setEchoMode(QLineEdit::Password);
    Edit->setMaxLength(256);
    return Edit;
}

std::unique_ptr<TSecret> TakeText(QLineEdit* Edit) {
    QByteArray Utf8 = Edit->text().toUtf8();
    auto Secret = std::make_unique<TSecret>(std::string_view(Utf8.constData(), Utf8.size()));
    explicit_bzero(Utf8.data(), std::size_t(Utf8.size()));
    Edit->clear();
    return Secret;
}

bool XWindowExists(unsigned long Id) {
    Display* D = QtDisplay();
    if (!D || Id == 0) return false;
    TXErrorTrap Trap(D);
    XWindowAttributes A;
    return XGetWindowAttributes(D, Id, &A) != 0 && !Trap.Failed();
}

bool AskScreenSaverPassword(unsigned long Saver, const std::string& Hash,
                            const std::string& Problem) {
    TPasswordPrompt Prompt(Problem.empty() ? Hash : std::string(), Problem, Saver);
    Prompt.exec();
    return Prompt.Right();
}
