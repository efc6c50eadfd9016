// The standard dialogs the program shows (the open dialog, the colour dialog, message boxes
// and the password dialog's buttons) carry Finnish labels under the application object,
// whatever the user's locale.
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Builds Qt's standard dialogs in memory, without showing them, and compares the texts of their
// labels and buttons with Finnish strings. The lookup helpers find a widget by its object name or
// button role and give an empty string when it is absent, so a failed lookup ends as a readable
// comparison failure and not as a null dereference. The application object has to exist before the
// first dialog is built.
QString ButtonText(QDialogButtonBox* Box, QDialogButtonBox::StandardButton Which) {
    return Box && Box->button(Which) ? Box->button(Which)->text() : QString();
}

QString LabelText(QWidget& Parent, const char* Name) {
    auto* Label = Parent.findChild<QLabel*>(QLatin1String(Name));
    return Label ? Label->text() : QString();
}

} // namespace

class TTranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void FileDialog() {
        QFileDialog Dialog;
        // The labels and the button box are child widgets of Qt's own dialog, so the native one
        // has to be ruled out before they are looked up.
        Dialog.setOption(QFileDialog::DontUseNativeDialog);
        Dialog.setFileMode(QFileDialog::ExistingFiles);
        Dialog.setAcceptMode(QFileDialog::AcceptOpen);
        QCOMPARE(LabelText(Dialog, "lookInLabel"), QStringLiteral("Lähde:"));
        QCOMPARE(LabelText(Dialog, "fileNameLabel"), QStringLiteral("Tiedosto&nimi:"));
        QCOMPARE(LabelText(Dialog, "fileTypeLabel"), QStringLiteral("Tiedostotyyppi:"));
        auto* Buttons = Dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QCOMPARE(ButtonText(Buttons, QDialogButtonBox::Open), QStringLiteral("&Avaa"));
        QCOMPARE(ButtonText(Buttons, QDialogButtonBox::Cancel), QStringLiteral("Peru"));
    }

    void ColorDialog() {
        QColorDialog Dialog;
        Dialog.setOption(QColorDialog::DontUseNativeDialog);
        auto* Buttons = Dialog.findChild<QDialogButtonBox*>();
        QCOMPARE(ButtonText(Buttons, QDialogButtonBox::Cancel), QStringLiteral("Peru"));
        QStringList Labels;
        for (QLabel* Label : Dialog.findChildren<QLabel*>()) Labels << Label->text();
        // The label has no object name to rely on here, so all label texts are gathered, and on
        // failure the joined list is printed.
        QVERIFY2(Labels.contains(QStringLiteral("P&erusvärit")), qPrintable(Labels.join('|')));
    }

    void MessageBoxButtons() {
        QMessageBox Box(QMessageBox::Warning, QStringLiteral("Tuikelo"), QStringLiteral("?"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(Box.button(QMessageBox::Cancel)->text(), QStringLiteral("Peru"));
    }

    void ButtonBox() {
        QDialogButtonBox Box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(ButtonText(&Box, QDialogButtonBox::Cancel), QStringLiteral("Peru"));
    }
};

int main(int argc, char** argv) {
    TApplication Application(argc, argv);
    TTranslationsTest Test;
    // qExec returns the number of failed tests, so the process exits with 0 only when every test
    // passed.
    return QTest::qExec(&Test, argc, argv);
}

#include "TranslationsTest.moc"
