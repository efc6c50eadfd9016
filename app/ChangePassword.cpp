#include "app/ChangePassword.h"

#include "app/Modes.h"
#include "app/StartUp.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Monitors.h"
#include "platform/UserSettings.h"
#include "platform/providers/PasswordPrompt.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>
#include <exception>
#include <memory>

namespace {

// The change call's result when the user set, changed or removed the password.
constexpr uint32_t ChangeDone = 0;

// Which password opens the locked saver: the user's login password, or the saver's own (set
// next in the provider's dialog). Choosing the login password turns the lock on and leaves the
// saver's own password as it is, for a later change back.
class TSourceDialog : public QDialog {
public:
    explicit TSourceDialog(TPasswordSource Current) {
        setWindowTitle(PasswordDialogTitle());
        auto* Layout = new QVBoxLayout(this);
        Layout->addWidget(
            new QLabel(QStringLiteral("Millä salasanalla näytönsäästäjän lukitus avataan?"), this));
        m_login = new QRadioButton(
            QStringLiteral("Kirjautumissalasanalla (sama kuin sisäänkirjautuessa)"), this);
        m_own = new QRadioButton(QStringLiteral("Näytönsäästäjän omalla salasanalla"), this);
        Layout->addWidget(m_login);
        Layout->addWidget(m_own);
        m_message = new QLabel(this);
        Layout->addWidget(m_message);
        auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        Layout->addWidget(Buttons);
        connect(Buttons, &QDialogButtonBox::accepted, this, &TSourceDialog::Apply);
        connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        QRadioButton* Checked = Current == TPasswordSource::Login ? m_login : m_own;
        Checked->setChecked(true);
        Checked->setFocus();
    }

    TPasswordSource Chosen() const {
        return m_login->isChecked() ? TPasswordSource::Login : TPasswordSource::Own;
    }

private:
    void Apply() {
        if (Chosen() == TPasswordSource::Login) {
            try {
                WriteScreenSavePasswordSource(TPasswordSource::Login);
                WriteScreenSaveUsePassword(1);
            } catch (const std::exception& E) {
                m_message->setText(QString::fromUtf8(E.what()));
                return;
            }
        }
        accept();
    }

    QRadioButton* m_login;
    QRadioButton* m_own;
    QLabel* m_message;
};

} // namespace

int RunChangePassword(int& Argc, char** Argv, const std::string& SecondArgument) {
    // No provider installed, or one without the export: nothing to do.
    const TModule Provider(ModuleDirectory() + "/" + PasswordProviderName);
    const auto Change = Provider.Function<TPwdChangePasswordA>("PwdChangePasswordA");
    if (!Change) return 0;
    unsigned long WindowId = 0;
    try {
        WindowId = WindowIdArgument(SecondArgument);
    } catch (const std::exception& E) {
        return ReportStartUpError(E.what());
    }
    const char* Display = std::getenv("DISPLAY");
    // Without any display (and no other platform asked for) there is nothing to show a dialog
    // on: the provider ends quietly by itself. A display that is named but cannot be opened
    // would end the toolkit with an abort.
    if (!(Display && *Display) && !std::getenv("QT_QPA_PLATFORM")) {
        Change("SCRSAVE", WindowId, 0, 0);
        return 0;
    }
    if (Display && *Display)
        if (const std::string Problem = DisplayProblem(); !Problem.empty())
            return ReportStartUpError(Problem);

    TApplication Application(Argc, Argv);
    TSourceDialog Dialog(ReadScreenSavePasswordSource());
    std::unique_ptr<QWindow> Owner;
    if (XWindowExists(WindowId)) {
        Owner.reset(QWindow::fromWinId(WId(WindowId)));
        Dialog.winId();
        Dialog.windowHandle()->setTransientParent(Owner.get());
    }
    if (Dialog.exec() != QDialog::Accepted || Dialog.Chosen() == TPasswordSource::Login) return 0;
    // The saver's own password: today's dialog of the provider. The choice is kept only when
    // the user went through with it.
    if (Change("SCRSAVE", WindowId, 0, 0) != ChangeDone) return 0;
    try {
        WriteScreenSavePasswordSource(TPasswordSource::Own);
    } catch (const std::exception& E) {
        ShowErrorReport(QString::fromUtf8(E.what()));
    }
    return 0;
}
