// The password provider module: loaded by the program at run time, it asks for the
// screen-saver password above the saver window and lets the user set, change or remove it.
// It runs inside the program's process and uses its application object (or makes one for the
// call when there is none, as in the password-change mode).

#include "platform/UserSettings.h"
#include "platform/XErrorTrap.h"
#include "platform/providers/PasswordStore.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <exception>
#include <memory>

namespace {

const QString Title = QStringLiteral("Näytönsäästäjän salasana");

// After a wrong password the prompt waits this long before it lets the user try again.
constexpr int WrongPasswordPauseMs = 2000;

// The return values of the change call.
constexpr uint32_t Done = 0, Cancelled = 1223;

Display* QtDisplay() {
    auto* X11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return X11 ? X11->display() : nullptr;
}

bool WindowExists(unsigned long Id) {
    Display* D = QtDisplay();
    if (!D || Id == 0) return false;
    TXErrorTrap Trap(D);
    XWindowAttributes A;
    return XGetWindowAttributes(D, Id, &A) != 0 && !Trap.Failed();
}

// The application object of the process, or one made for the call. Without an X display
// to show a dialog on (and no other platform asked for) none is made: the toolkit would end
// the process.
class TCallApplication {
public:
    TCallApplication() {
        if (qApp) return;
        if (qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            return;
        static int Argc = 1;
        static char Name[] = "tuikelo";
        static char* Argv[] = {Name, nullptr};
        m_own = std::make_unique<QApplication>(Argc, Argv);
    }

    bool Usable() const { return qApp != nullptr; }

private:
    std::unique_ptr<QApplication> m_own;
};

// The text of a password field as bytes that are wiped after use; the field is emptied.
std::unique_ptr<TSecret> TakeText(QLineEdit* Edit) {
    QByteArray Utf8 = Edit->text().toUtf8();
    auto Secret = std::make_unique<TSecret>(std::string_view(Utf8.constData(), Utf8.size()));
    explicit_bzero(Utf8.data(), std::size_t(Utf8.size()));
    Edit->clear();
    return Secret;
}

QLineEdit* PasswordField(QWidget* Parent) {
    auto* Edit = new QLineEdit(Parent);
    Edit->setEchoMode(QLineEdit::Password);
    Edit->setMaxLength(256);
    return Edit;
}

// The saver holds the keyboard: while the prompt is up the grab is the prompt's, and when it
// goes the grab is handed back to the saver window.
class TKeyboardTakeOver : public QObject {
public:
    TKeyboardTakeOver(QWidget* Dialog, unsigned long Saver) : m_dialog(Dialog), m_saver(Saver) {
        Dialog->installEventFilter(this);
        m_retry.setInterval(50);
        connect(&m_retry, &QTimer::timeout, this, &TKeyboardTakeOver::Grab);
    }
    ~TKeyboardTakeOver() override {
        Display* D = QtDisplay();
        if (!D) return;
        TXErrorTrap Trap(D);
        if (m_saver && WindowExists(m_saver))
            XGrabKeyboard(D, m_saver, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        else
            XUngrabKeyboard(D, CurrentTime);
        XFlush(D);
    }

    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Show) QTimer::singleShot(0, this, &TKeyboardTakeOver::Grab);
        return false;
    }

private:
    void Grab() {
        Display* D = QtDisplay();
        if (!D || !m_dialog->isVisible()) return;
        TXErrorTrap Trap(D);
        // Not yet viewable: try again shortly.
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
};

class TPasswordPrompt : public QDialog {
public:
    explicit TPasswordPrompt(std::string Hash) : m_hash(std::move(Hash)) {
        setWindowTitle(Title);
        setWindowFlag(Qt::WindowStaysOnTopHint);
        auto* Layout = new QVBoxLayout(this);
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

private:
    void Check() {
        const std::unique_ptr<TSecret> Password = TakeText(m_password);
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
    QLineEdit* m_password;
    QLabel* m_message;
    QDialogButtonBox* m_buttons;
    bool m_right = false;
};

class TChangeDialog : public QDialog {
public:
    explicit TChangeDialog(std::string Hash) : m_hash(std::move(Hash)) {
        setWindowTitle(Title);
        auto* Layout = new QVBoxLayout(this);
        auto* Form = new QFormLayout;
        if (!m_hash.empty()) {
            m_current = PasswordField(this);
            Form->addRow(QStringLiteral("Nykyinen salasana:"), m_current);
        }
        m_new = PasswordField(this);
        m_confirm = PasswordField(this);
        Form->addRow(QStringLiteral("Uusi salasana:"), m_new);
        Form->addRow(QStringLiteral("Vahvista uusi salasana:"), m_confirm);
        Layout->addLayout(Form);
        Layout->addWidget(
            new QLabel(QStringLiteral("Tyhjä uusi salasana poistaa salasanan käytöstä."), this));
        m_message = new QLabel(this);
        Layout->addWidget(m_message);
        auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        Layout->addWidget(Buttons);
        connect(Buttons, &QDialogButtonBox::accepted, this, &TChangeDialog::Apply);
        connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        (m_current ? m_current : m_new)->setFocus();
    }

private:
    void Apply() {
        const std::unique_ptr<TSecret> Current = m_current ? TakeText(m_current) : nullptr;
        const std::unique_ptr<TSecret> New = TakeText(m_new);
        const std::unique_ptr<TSecret> Confirm = TakeText(m_confirm);
        // A failed try empties every field and starts again from the first.
        QWidget* First = m_current ? m_current : m_new;
        if (Current && !PasswordMatches(Current->View(), m_hash)) {
            m_message->setText(QStringLiteral("Nykyinen salasana on väärä."));
            First->setFocus();
            return;
        }
        if (New->View() != Confirm->View()) {
            m_message->setText(QStringLiteral("Salasanat eivät täsmää."));
            First->setFocus();
            return;
        }
        try {
            if (New->Empty()) {
                RemovePassword();
                WriteScreenSaveUsePassword(0);
            } else {
                StorePassword(New->View());
                WriteScreenSaveUsePassword(1);
            }
        } catch (const std::exception& E) {
            m_message->setText(QString::fromUtf8(E.what()));
            return;
        }
        accept();
    }

    std::string m_hash;
    QLineEdit* m_current = nullptr;
    QLineEdit* m_new;
    QLineEdit* m_confirm;
    QLabel* m_message;
};

} // namespace

extern "C" __attribute__((visibility("default"))) bool VerifyScreenSavePwd(unsigned long Window) {
    // Nothing stored to check against: nothing keeps the saver.
    const std::string Hash = StoredPasswordHash();
    if (Hash.empty()) return true;
    const TCallApplication Application;
    if (!Application.Usable()) return false;
    TPasswordPrompt Prompt(Hash);
    const TKeyboardTakeOver TakeOver(&Prompt, Window);
    Prompt.exec();
    return Prompt.Right();
}

extern "C" __attribute__((visibility("default"))) uint32_t
PwdChangePasswordA(const char*, unsigned long Window, uint32_t, uint32_t) {
    const TCallApplication Application;
    if (!Application.Usable()) return Cancelled;
    std::unique_ptr<QWindow> Owner;
    TChangeDialog Dialog(StoredPasswordHash());
    if (WindowExists(Window)) {
        Owner.reset(QWindow::fromWinId(WId(Window)));
        Dialog.winId();
        Dialog.windowHandle()->setTransientParent(Owner.get());
    }
    const int Result = Dialog.exec();
    return Result == QDialog::Accepted ? Done : Cancelled;
}
