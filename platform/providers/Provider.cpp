// The password provider module: loaded by the program at run time, it asks for the
// screen-saver password above the saver window and lets the user set, change or remove it.
// A saver loads it once at its start; the hash it checks against is read then and held.
// It runs inside the program's process and uses its application object (or makes one for the
// call when there is none, as in the password-change mode).

#include "platform/UserSettings.h"
#include "platform/providers/PasswordPrompt.h"
#include "platform/providers/PasswordStore.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWindow>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>

namespace {

// The return values of the change call (its caller ignores them).
constexpr uint32_t Done = 0, Cancelled = 1;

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

class TChangeDialog : public QDialog {
public:
    explicit TChangeDialog(std::string Hash) : m_hash(std::move(Hash)) {
        setWindowTitle(PasswordDialogTitle());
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

// The hash as it was when the module was loaded; files changed later (removed, emptied,
// replaced by a link) change nothing.
const TCheckedHash& HeldHash() {
    static const TCheckedHash Held = ReadCheckedPasswordHash();
    return Held;
}
__attribute__((constructor)) void ReadHashAtLoad() {
    HeldHash();
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool VerifyScreenSavePwd(unsigned long WindowId) {
    const TCallApplication Application;
    if (!Application.Usable()) return false;
    return AskScreenSaverPassword(WindowId, HeldHash().hash, HeldHash().problem);
}

// The check a lock makes itself, with no window of the module's: whether `Password` (`Length`
// bytes, not terminated) is the screen-saver password held since the module was loaded. The
// caller keeps and wipes the bytes; the module wipes its own copy.
extern "C" __attribute__((visibility("default"))) bool CheckScreenSavePwd(const char* Password,
                                                                         size_t Length) {
    if (!Password) return false;
    return PasswordMatches(std::string_view(Password, Length), HeldHash().hash);
}

// Why no password can be checked (the held hash file is missing or unsafe), in Finnish for the
// prompt; empty when the check can be made.
extern "C" __attribute__((visibility("default"))) const char* ScreenSavePwdProblem() {
    return HeldHash().problem.c_str();
}

extern "C" __attribute__((visibility("default"))) uint32_t
PwdChangePasswordA(const char*, unsigned long WindowId, uint32_t, uint32_t) {
    const TCallApplication Application;
    if (!Application.Usable()) return Cancelled;
    std::unique_ptr<QWindow> Owner;
    TChangeDialog Dialog(StoredPasswordHash());
    if (XWindowExists(WindowId)) {
        Owner.reset(QWindow::fromWinId(WId(WindowId)));
        Dialog.winId();
        Dialog.windowHandle()->setTransientParent(Owner.get());
    }
    const int Result = Dialog.exec();
    return Result == QDialog::Accepted ? Done : Cancelled;
}
