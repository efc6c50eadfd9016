// The setup dialog's logic through its controls, the files OK writes, the help window and the
// picture open dialog, on the offscreen platform with real picture files.

#include "setup/SetupDialog.h"
#include "PGImage.h"
#include "PGOpenDialog.h"
#include "PGReaders.h"
#include "base/SysUtils.h"
#include "platform/MessageBox.h"
#include "settings/Settings.h"
#include "setup/CheckList.h"
#include "setup/HelpWindow.h"
#include "setup/Hints.h"
#include "slideshow/SaverWindow.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace {

// Drives the setup dialog through its own widgets with synthetic clicks and keys, then checks the
// lists, the preview, the settings and the bytes of the files written. Each test gets a fresh
// temporary directory as its configuration directory, so files a test wants loaded must be written
// before the dialog is opened. File, folder and colour dialogs and the test run are replaced
// through callbacks on the dialog. Message boxes and the help window block their caller, so timers
// set up beforehand answer them from inside the nested event loop.
const std::string Red = TUIKELO_FIXTURES_DIR "/setup/red-40x30.bmp";
const std::string Wide = TUIKELO_FIXTURES_DIR "/setup/blue-400x100-rle8.bmp";

// A missing file gives nullopt and an empty file an empty string. The tests depend on the
// difference: Cancel must leave no file, while OK with empty lists must leave empty ones.
std::optional<std::string> ReadFile(const std::string& Path) {
    if (!std::filesystem::exists(Path)) return std::nullopt;
    return ReadBytes(Path);
}

// The parent directory is created first because a fresh temporary directory has no settings
// directory yet. Binary mode keeps CR LF and LF as given, and the temporary stream is closed at
// the end of the statement, so the bytes can be read back at once.
void WriteFile(const std::string& Path, const std::string& Bytes) {
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    std::ofstream(Path, std::ios::binary) << Bytes;
}

// Copies the entries in their list order, so that a whole list can be compared in one step and a
// wrong order fails as well as a wrong entry.
std::vector<std::string> Items(const TCheckListBox& List) {
    std::vector<std::string> Result;
    for (int i = 0; i < List.Count(); ++i) Result.push_back(List.Item(i));
    return Result;
}

// Answers the next message box with OK and keeps its text.
class TBoxAnswer {
public:
    // Must be constructed before the action that raises the box, because that action does not
    // return until the box is closed. The timer polls every 5 ms and fires in the box's own event
    // loop. It is not stopped after an answer, so later boxes are accepted too and the text kept
    // is that of the latest.
    TBoxAnswer() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The cast gives null when there is no modal widget or when it is another kind of
            // dialog, and the tick then does nothing.
            if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_text = Box->text();
                Box->accept();
            }
        });
        m_timer.start(5);
    }
    // Stays nullopt until a box has been answered, so comparing it with the expected text also
    // proves that a box came.
    std::optional<QString> Text() const { return m_text; }

private:
    QTimer m_timer;
    std::optional<QString> m_text;
};

// Answers every message box by pressing `Key` on it, as a user does, and counts them. The key
// is released wherever the focus is once the box is gone (the test sends that release).
class TBoxKeyAnswer {
public:
    // Like TBoxAnswer it must exist before the box does. It sends a real key press where
    // TBoxAnswer calls accept(), so the box's own key handling is part of what is tested.
    explicit TBoxKeyAnswer(Qt::Key Key) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, Key] {
            if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                Box && Box->isVisible() && Box != m_answered) {
                // The box is noted and counted before the key is sent, so a later tick that still
                // finds the same box on screen neither counts it nor presses the key twice.
                m_answered = Box;
                ++m_count;
                QTest::keyPress(Box, Key);
            }
        });
        m_timer.start(5);
    }
    int Count() const { return m_count; }

private:
    QTimer m_timer;
    // A guarded pointer turns null when the box is destroyed. A new box that happened to get the
    // same address is therefore still taken as a new one.
    QPointer<QMessageBox> m_answered;
    int m_count = 0;
};

} // namespace

// Qt Test runs the private slots as tests, apart from init and cleanup, which it calls around each
// test and each data row, and the _data slot, which supplies the rows. The members and helpers
// above the slots section are not run as tests.
class TSetupDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempDir> m_config;
    // Number of the next picture Fill creates. It runs on between calls within a test, so a second
    // Fill does not meet the file names of the first, and init sets it back to 0.
    int m_next = 0;
    // Asks for the directory on each call, after init has pointed the environment at the temporary
    // one. The tests append file names directly, so the result has to end in a separator.
    std::string Dir() const { return ConfigDirectory(); }
    // A copy of a fixture under a name of its own in the temporary directory.
    std::string Picture(const std::string& Name, const std::string& Fixture = Red) {
        // copy_file throws when the target exists, so a name can be used only once in a test.
        const std::string Path = *m_config / Name;
        std::filesystem::copy_file(Fixture, Path);
        return Path;
    }
    // The dialog as it stands after its first activation.
    std::unique_ptr<TSetupDialog> Open() {
        // The activation step is called directly, so the dialog is filled in without being shown.
        // Tests that need a visible window call show() themselves. A box raised during activation
        // would block here, which is why the test with a bad picture does these two steps on its
        // own.
        auto Setup = std::make_unique<TSetupDialog>();
        Setup->ShowSettingsOnFirstActivation();
        return Setup;
    }
    // Appends Count pictures p<n>.bmp, numbered on through the test.
    void Fill(TSetupDialog& Setup, int Count) {
        for (int i = 0; i < Count; ++i)
            Setup.Ui().pictureList->Add(Picture("p" + std::to_string(m_next++) + ".bmp"));
        // Selects the first entry whatever was selected before. Tests that need the preview
        // brought up to date after this call PictureListClick themselves.
        Setup.Ui().pictureList->SetItemIndex(0);
    }

private slots:
    void init() {
        m_config = std::make_unique<TTempDir>();
        // The variable belongs to the whole process, so it is set again for each test before any
        // dialog or Dir() call can look at it.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_config->Path()));
        m_next = 0;
    }
    // The test's local variables, the dialog among them, are already destroyed when this runs, so
    // the directory is given up last.
    void cleanup() { m_config.reset(); }

    void CreationLoadsListsAndSelectsFirst() {
        const std::string A = Picture("a.bmp");
        // Mixes line ends on purpose. The empty line between the two CR LF pairs becomes an entry
        // of its own, the last entry ends with a bare LF, and the final line end adds no further
        // entry, which makes three in all.
        WriteFile(Dir() + "tuikel.txt", A + "\r\n\r\n" + "b.bmp\n");
        WriteFile(Dir() + "tuikel2.txt", "a.wav\r\nb.wav\r\n");
        const auto Setup = Open();
        QCOMPARE(Items(*Setup->Ui().pictureList), (std::vector<std::string>{A, "", "b.bmp"}));
        QCOMPARE(Setup->Ui().pictureList->ItemIndex(), 0);
        QCOMPARE(Items(*Setup->Ui().soundList), (std::vector<std::string>{"a.wav", "b.wav"}));
        QCOMPARE(Setup->Ui().soundList->ItemIndex(), 0);
        // The first entry is not only selected but also previewed, without a click.
        QCOMPARE(Setup->Ui().preview->FileName(), A);
    }

    void FirstActivationWithoutSettingsFile() {
        const auto Setup = Open();
        QVERIFY(Setup->Ui().size800x600->isChecked());
        QVERIFY(Setup->Ui().hintsBox->isChecked());
        QVERIFY(Setup->Ui().backgroundSoundBox->isChecked());
        QVERIFY(!Setup->Ui().shuffleBox->isChecked());
        QVERIFY(!Setup->Ui().singlePictureBox->isChecked());
        QVERIFY(Setup->Ui().currentResolutionBox->isChecked());
        // The size buttons can be used only while the current resolution box is unchecked, so with
        // the defaults the group is disabled although 800x600 is checked in it.
        QVERIFY(!Setup->Ui().resolutionGroup->isEnabled());
        QCOMPARE(Setup->Ui().intervalSlider->value(), 5);
        QCOMPARE(Setup->Ui().intervalValueLabel->text(), QStringLiteral("5 sek."));
        QCOMPARE(Setup->Ui().hints->HintPause(), 10);
        // Later activations change nothing.
        Setup->Ui().shuffleBox->setChecked(true);
        Setup->ShowSettingsOnFirstActivation();
        QVERIFY(Setup->Ui().shuffleBox->isChecked());
    }

    // The test body checks the same values for both rows, so a new row must also give an interval
    // of 12, hints and theme off, and shuffling and single picture on. Only the checked size and
    // the all monitors box may differ.
    void FirstActivationWithSettingsFile_data() {
        QTest::addColumn<QString>("Ini");
        // Holds the object name of the one size button that should be checked, to be compared with
        // each button's objectName().
        QTest::addColumn<QString>("Checked"); // the size box checked, "" for none
        QTest::newRow("every key") << "[tuikelo]\nresoluutio=1024x768\nohjekupla=0\nteema=0\n"
                                      "arvotaan=1\nyksikuva=1\nresomuutos=1\nnykyresb=0\n"
                                      "nopeus=12\nkaikkinaytot=0\n"
                                   << "b3";
        // The capital X in 1024X768 is the whole difference from a known size, so the match is
        // exact in letter case. The row also leaves out the kaikkinaytot key, as an older settings
        // file does.
        QTest::newRow("an unknown size checks none")
            << "[tuikelo]\nresoluutio=1024X768\nohjekupla=0\nteema=0\narvotaan=1\n"
               "yksikuva=1\nnykyresb=0\nnopeus=12\n"
            << "";
    }
    void FirstActivationWithSettingsFile() {
        QFETCH(QString, Ini);
        QFETCH(QString, Checked);
        WriteFile(Dir() + "tuikel.ini", Ini.toStdString());
        const auto Setup = Open();
        QCOMPARE(Setup->Ui().intervalSlider->value(), 12);
        QCOMPARE(Setup->Ui().intervalValueLabel->text(), QStringLiteral("12 sek."));
        QVERIFY(!Setup->Ui().currentResolutionBox->isChecked());
        // nykyresb=0 unchecks the current resolution box, and the group must follow at activation,
        // not only when the box is clicked.
        QVERIFY(Setup->Ui().resolutionGroup->isEnabled());
        QVERIFY(!Setup->Ui().hintsBox->isChecked());
        QVERIFY(!Setup->Ui().backgroundSoundBox->isChecked());
        QVERIFY(Setup->Ui().shuffleBox->isChecked());
        QVERIFY(Setup->Ui().singlePictureBox->isChecked());
        // Files older than the key leave "Kaikki näytöt" at its default, checked.
        QCOMPARE(Setup->Ui().allMonitorsBox->isChecked(), !Ini.contains("kaikkinaytot=0"));
        // Goes through all six buttons, so a second checked button would fail as surely as a
        // missing one. With an empty expected name no button may be checked.
        for (QRadioButton* Radio :
             {Setup->Ui().size640x480, Setup->Ui().size800x600, Setup->Ui().size1024x768,
              Setup->Ui().size1152x864, Setup->Ui().size1280x960, Setup->Ui().size1280x1024})
            QCOMPARE(Radio->isChecked(), Radio->objectName() == Checked);
        // Hints off for the picture list and the sizes; the sound list keeps its hint.
        QVERIFY(!Setup->Ui().hints->ShowHint(Setup->Ui().pictureList));
        QVERIFY(!Setup->Ui().hints->ShowHint(Setup->Ui().resolutionGroup));
        QVERIFY(!Setup->Ui().hints->ShowHint(Setup->Ui().allMonitorsBox));
        QVERIFY(Setup->Ui().hints->ShowHint(Setup->Ui().soundList));
        // The box turns them all on again.
        QTest::mouseClick(Setup->Ui().hintsBox, Qt::LeftButton);
        QVERIFY(Setup->Settings().hints);
        // The casts give the braced list one element type, which it needs because the controls are
        // of different classes.
        for (QWidget* Control : {static_cast<QWidget*>(Setup->Ui().pictureList),
                                 static_cast<QWidget*>(Setup->Ui().soundList),
                                 static_cast<QWidget*>(Setup->Ui().resolutionGroup),
                                 static_cast<QWidget*>(Setup->Ui().allMonitorsBox)})
            QVERIFY(Setup->Ui().hints->ShowHint(Control));
    }

    void BadPictureAtActivationShowsFinnishMessage() {
        const std::string Bad = *m_config / "bad.bmp";
        WriteFile(Bad, "not a picture");
        WriteFile(Dir() + "tuikel.txt", Bad + "\r\n");
        // Built without Open() because the box comes during activation and the answering timer has
        // to be running by then. The picture list already names the bad file when activation
        // starts.
        auto Setup = std::make_unique<TSetupDialog>();
        const TBoxAnswer Answer;
        Setup->ShowSettingsOnFirstActivation();
        // The box shows a line feed where BadPictureMessage, checked at the end of this test,
        // returns a carriage return, so the text is converted on its way to the box.
        QCOMPARE(Answer.Text(),
                 QString::fromStdString("Kuva " + Bad +
                                        " on viallinen tai\nväärää tyyppiä. Poista se listalta"));
        // The picture that failed leaves the preview without a file name, but its entry stays in
        // the list for the user to remove.
        QCOMPARE(Setup->Ui().preview->FileName(), std::string());
        QCOMPARE(Setup->Ui().pictureList->Count(), 1);
        QCOMPARE(Setup->Ui().intervalSlider->value(), 5); // the activation went on
        QCOMPARE(BadPictureMessage("x.bmp"),
                 std::string("Kuva x.bmp on viallinen tai\rväärää tyyppiä. Poista se listalta"));
    }

    void PreviewBoxComesOncePerSelectionAndKeysAnswerIt() {
        const std::string Bad = *m_config / "bad.bmp";
        WriteFile(Bad, "not a picture");
        const auto Setup = Open();
        TCheckListBox* List = Setup->Ui().pictureList;
        List->Add(Picture("good.bmp"));
        List->Add(Bad);
        List->SetItemIndex(0);
        int Shown = 0;
        // Each round needs the selection on the first entry at its start, and the Up key near the
        // end of the round puts it back there. A new answerer per round starts its count from 0.
        for (const Qt::Key Key : {Qt::Key_Return, Qt::Key_Escape}) {
            const TBoxKeyAnswer Answer(Key);
            // Down selects the picture that cannot be shown: one box, answered by the key,
            // whose release then comes to the list.
            QTest::keyClick(List, Qt::Key_Down);
            QCOMPARE(List->ItemIndex(), 1);
            QCOMPARE(Answer.Count(), 1);
            // The answerer sent only the press. With the box gone its release reaches the list,
            // where a key release also updates the preview, and it must not bring the box up again
            // for the same entry.
            QTest::keyRelease(List, Key);
            // A mouse click on the entry that is already selected must not repeat the box either,
            // so the count stays at 1.
            QTest::mouseClick(List->viewport(), Qt::LeftButton, {},
                              List->visualItemRect(List->item(1)).center());
            QCOMPARE(Answer.Count(), 1);
            // Another selection, then this one again: its box once more.
            QTest::keyClick(List, Qt::Key_Up);
            QCOMPARE(Answer.Count(), 1);
            QCOMPARE(Setup->Ui().preview->FileName(), List->Item(0));
            ++Shown;
        }
        QCOMPARE(Shown, 2);
    }

    void OpenDialogsStartInTheUsersFolderThenInTheLastOneUsed() {
        // The desktop's folders as xdg-user-dirs writes them.
        const std::string Pictures = *m_config / "Kuvat", Music = *m_config / "Musiikki";
        std::filesystem::create_directories(Pictures);
        std::filesystem::create_directories(Music);
        // The file goes to the root of the configuration directory, beside the program's own
        // subdirectory, since that is where the desktop keeps it.
        WriteFile(*m_config / "user-dirs.dirs",
                  "XDG_PICTURES_DIR=\"" + Pictures + "\"\nXDG_MUSIC_DIR=\"" + Music + "\"\n");
        // The state directory is separate from the configuration directory, so the test can tell
        // which of the two the remembered folder is written to.
        const TTempDir State;
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(State.Path()));
        const std::string Other = *m_config / "muualla";
        const std::string Chosen = Picture("x.bmp");
        std::filesystem::create_directories(Other);
        std::filesystem::copy_file(Chosen, Other + "/y.bmp");

        const auto Setup = Open();
        std::vector<std::string> StartedIn;
        std::vector<std::string> Choose;
        // Takes the place of showing the dialog. It notes the folder the dialog would have started
        // in, hands over the chosen files and returns true for an accepted dialog, so an empty
        // choice acts as Cancel.
        Setup->executeFileDialog = [&](TOpenDialog& Dialog) {
            StartedIn.push_back(Dialog.directory().absolutePath().toStdString());
            Dialog.SetFiles(Choose);
            return !Choose.empty();
        };
        // Choose has to be set before the click, because the callback reads it while the click is
        // being handled. Each call adds one folder to StartedIn.
        const auto Add = [&](std::vector<std::string> Files) {
            Choose = std::move(Files);
            QTest::mouseClick(Setup->Ui().addButton, Qt::LeftButton);
        };
        Add({});                 // cancelled: nothing kept
        Add({Other + "/y.bmp"}); // still the pictures folder; the files come from elsewhere
        Add({});                 // there next time
        std::filesystem::remove_all(Other);
        Add({}); // a folder gone: the pictures folder again
        // One start folder per call. The second call picks a file from the other folder but still
        // starts in the pictures folder, so the choice shows up only in the third. The fourth
        // falls back because the remembered folder no longer exists.
        QCOMPARE(StartedIn, (std::vector<std::string>{Pictures, Pictures, Other, Pictures}));
        QVERIFY(std::filesystem::is_directory(State / "tuikelo"));
        // The mask leaves only the ordinary permission bits, which must be exactly read, write and
        // enter for the owner and nothing for group or others.
        QCOMPARE(std::filesystem::status(State / "tuikelo").permissions() &
                     std::filesystem::perms::all,
                 std::filesystem::perms::owner_all);

        // The sound dialog keeps its own folder, starting in the music folder.
        QTest::mouseClick(Setup->Ui().listSwitchButton, Qt::LeftButton);
        StartedIn.clear();
        Add({Chosen});
        Add({});
        // The first start is the music folder, untouched by what the picture dialog remembered.
        // The chosen file lies directly in the temporary directory, so that is where the second
        // one starts.
        QCOMPARE(StartedIn, (std::vector<std::string>{Music, m_config->Path()}));
        QTest::mouseClick(Setup->Ui().okButton, Qt::LeftButton);
        // OK has just written the settings, and the remembered folder must not be among them: it
        // belongs in the state directory.
        QVERIFY(ReadFile(Dir() + "tuikel.ini")->find(m_config->Path()) == std::string::npos);
        // The environment outlives the test while the state directory does not, so the variable is
        // taken away before later tests run.
        qunsetenv("XDG_STATE_HOME");
    }

    void OpenDialogShowsItsTitleAndColumnsWhole() {
        TPGOpenDialog Dialog;
        Dialog.SetTitle(QString::fromUtf8("Valitse kuvat (ctrl alhaalla voit valita monta, "
                                          "shift + ens.+viim. monta peräkkäistä)"));
        Dialog.setDirectory(QString::fromStdString(m_config->Path()));
        // Puts a file with a long name in the folder, so that the name column has something wide
        // to show beside the other columns.
        Picture("kuva-jolla-on-melko-pitka-nimi.bmp");
        // The checks run in a lambda, where a failing QVERIFY leaves only the lambda. This flag is
        // set after the last check and proves that all of them were reached.
        bool Checked = false;
        // Queued before Execute, which blocks until the dialog is closed. The lambda runs in the
        // dialog's own event loop, once the dialog is up, and closes it at the end.
        QTimer::singleShot(0, &Dialog, [&] {
            auto* List = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
            QVERIFY(List);
            // Room for the title beside a title bar's buttons.
            QVERIFY(Dialog.width() >=
                    Dialog.fontMetrics().horizontalAdvance(Dialog.windowTitle()) + 100);
            // The file list is filled in the background, so the test waits for the first row
            // before it measures columns whose width depends on their contents.
            QTRY_VERIFY(List->model()->rowCount(List->rootIndex()) > 0);
            QHeaderView* Header = List->header();
            int Total = 0;
            for (int Column = 0; Column < Header->count(); ++Column) {
                if (Header->isSectionHidden(Column)) continue;
                Total += Header->sectionSize(Column);
                // Columns after the first must hold both their heading and their contents uncut.
                // The name column only needs a minimum of 150 pixels, since a file name can be
                // longer than any window.
                if (Column > 0) {
                    QVERIFY(Header->sectionSize(Column) >= Header->sectionSizeHint(Column));
                    // QTreeView makes sizeHintForColumn protected while the base class has it
                    // public, so the call goes through a base class pointer.
                    const QAbstractItemView* View = List;
                    QVERIFY(Header->sectionSize(Column) >= View->sizeHintForColumn(Column));
                }
            }
            QVERIFY(Header->sectionSize(0) >= 150);
            // The visible columns together must fit the viewport, so that no sideways scrolling is
            // needed to see the last one.
            QVERIFY(Total <= List->viewport()->width());
            Checked = true;
            Dialog.reject();
        });
        QVERIFY(!Dialog.Execute());
        QVERIFY(Checked);
    }

    void AddingAppendsInReverseOrder() {
        const auto Setup = Open();
        Fill(*Setup, 1);
        const std::string X = Picture("x.bmp"), Y = Picture("y.bmp"), Z = Picture("z.bmp");
        Setup->executeFileDialog = [&](TOpenDialog& Dialog) {
            // Refusing any other dialog proves that the button opens the picture dialog: with the
            // wrong one nothing would be added and the list comparison would fail.
            if (&Dialog != Setup->Ui().pictureDialog) return false;
            Dialog.SetFiles({X, Y, Z});
            return true;
        };
        QTest::mouseClick(Setup->Ui().addButton, Qt::LeftButton);
        // X, Y and Z arrive in that order and are appended last first, so after p0.bmp come Z, Y
        // and X.
        QCOMPARE(Items(*Setup->Ui().pictureList),
                 (std::vector<std::string>{*m_config / "p0.bmp", Z, Y, X}));
        // Adding files leaves the selection and the preview on the entry that had them.
        QCOMPARE(Setup->Ui().pictureList->ItemIndex(), 0);
        QCOMPARE(Setup->Ui().preview->FileName(), *m_config / "p0.bmp");

        // The sound list takes the sound dialog's files the same way; the preview stays.
        QTest::mouseClick(Setup->Ui().listSwitchButton, Qt::LeftButton);
        Setup->executeFileDialog = [&](TOpenDialog& Dialog) {
            if (&Dialog != Setup->Ui().soundDialog) return false;
            // These names belong to no real files; the sound list takes them as they are.
            Dialog.SetFiles({"1.wav", "2.wav"});
            return true;
        };
        QTest::mouseClick(Setup->Ui().addButton, Qt::LeftButton);
        QCOMPARE(Items(*Setup->Ui().soundList), (std::vector<std::string>{"2.wav", "1.wav"}));
        // A cancelled dialog changes nothing.
        Setup->executeFileDialog = [](TOpenDialog&) { return false; };
        QTest::mouseClick(Setup->Ui().addButton, Qt::LeftButton);
        QCOMPARE(Setup->Ui().soundList->Count(), 2);
        QCOMPARE(Setup->Ui().pictureList->Count(), 4);
    }

    // "Lisää kansio..." puts the folder at the end of the picture list like any entry, the
    // preview shows its first picture, and a test run shows the pictures under it.
    void AddingAFolder() {
        const auto Setup = Open();
        Fill(*Setup, 1);
        const std::string Folder = *m_config / "kuvat";
        // The folder has one picture of its own, one in a subfolder and one hidden by a leading
        // dot. The hidden one must appear neither in the preview nor in the test run.
        std::filesystem::create_directories(Folder + "/10");
        std::filesystem::copy_file(Wide, Folder + "/10/a.bmp");
        std::filesystem::copy_file(Red, Folder + "/2.bmp");
        std::filesystem::copy_file(Red, Folder + "/.piilo.bmp");
        // Kept to show later that adding a folder does not shift the neighbouring button.
        const QRect Before = Setup->Ui().addButton->geometry();
        QVERIFY(!Setup->Ui().hints->Hint(Setup->Ui().addFolderButton).isEmpty());
        QCOMPARE(Setup->Ui().addFolderButton->text(), QString::fromUtf8("Lisää kansio..."));
        // A cancelled choice changes nothing.
        Setup->chooseFolder = [] { return std::string(); };
        QTest::mouseClick(Setup->Ui().addFolderButton, Qt::LeftButton);
        QCOMPARE(Setup->Ui().pictureList->Count(), 1);
        Setup->chooseFolder = [&] { return Folder; };
        QTest::mouseClick(Setup->Ui().addFolderButton, Qt::LeftButton);
        // The folder is stored as a single entry with its own path; it is not expanded into the
        // pictures it holds.
        QCOMPARE(Items(*Setup->Ui().pictureList),
                 (std::vector<std::string>{*m_config / "p0.bmp", Folder}));
        // Unlike added files, an added folder becomes the selected entry, and the preview moves to
        // it.
        QCOMPARE(Setup->Ui().pictureList->ItemIndex(), 1);
        QVERIFY(!Setup->Ui().pictureList->Checked(1));
        // The folder's own 2.bmp comes before 10/a.bmp, although the name 10 would come before 2
        // in a plain text comparison.
        QCOMPARE(Setup->Ui().preview->FileName(), Folder + "/2.bmp");
        QCOMPARE(Setup->Ui().addButton->geometry(), Before);
        // Clicking the file and the folder again shows each.
        Setup->Ui().pictureList->SetItemIndex(0);
        Setup->PictureListClick();
        QCOMPARE(Setup->Ui().preview->FileName(), *m_config / "p0.bmp");
        Setup->Ui().pictureList->SetItemIndex(1);
        Setup->PictureListClick();
        QCOMPARE(Setup->Ui().preview->FileName(), Folder + "/2.bmp");

        // With p0.bmp checked and the folder entry selected, the pictures of the run are expected
        // to be the folder's two and nothing else.
        Setup->Ui().pictureList->SetChecked(0, true);
        // The window lives only inside the callback, so its picture list is copied out here for
        // the comparison after the click.
        TStringList Shown;
        Setup->showTestRun = [&](const TTestRun& Run) {
            // Declared before the window that is given it, so it is destroyed after the window.
            TShowState State;
            TSaverWindow Window(Run, State);
            // Decoded off the interface thread, it comes through the event loop too.
            QTRY_COMPARE_WITH_TIMEOUT(Window.CenterFrame()->FileName(), Folder + "/2.bmp", 10000);
            // The rest of the folder arrives from the search thread through the event loop.
            QTRY_VERIFY_WITH_TIMEOUT(Window.Pictures().size() == 2, 10000);
            // Reached only when both waits succeeded. A wait that fails leaves the lambda early,
            // Shown stays empty, and the comparison after the click fails as well.
            Shown = Window.Pictures();
        };
        QTest::mouseClick(Setup->Ui().testRunButton, Qt::LeftButton);
        QCOMPARE(Shown, (TStringList{Folder + "/2.bmp", Folder + "/10/a.bmp"}));

        // The sound list takes no folders.
        QTest::mouseClick(Setup->Ui().listSwitchButton, Qt::LeftButton);
        QVERIFY(!Setup->Ui().addFolderButton->isEnabled());
    }

    void FileDialogsHaveTheirTitlesAndFilters() {
        const auto Setup = Open();
        QCOMPARE(Setup->Ui().soundDialog->nameFilters(),
                 QStringList{QStringLiteral("wav (*.wav)")});
        QCOMPARE(Setup->Ui().soundDialog->DefaultExt(), QStringLiteral("wav"));
        QCOMPARE(Setup->Ui().pictureDialog->Title(),
                 QString::fromUtf8("Valitse kuvat (ctrl alhaalla voit valita monta, shift + "
                                   "ens.+viim. monta peräkkäistä)"));
        // The order counts: first all picture types together, then one filter for each of the 19
        // extensions in alphabetical order, and last the filter for all files.
        const QStringList Expected = {
            "Kuvatiedostot (*.avif *.bmp *.dib *.heic *.heif *.jif *.jpeg *.jpg *.jxl *.pbm *.pcx "
            "*.pgm *.png *.ppm *.rle *.tga *.tif *.tiff *.webp)",
            "AVIF (*.avif)",
            "BMP (*.bmp)",
            "DIB (*.dib)",
            "HEIC (*.heic)",
            "HEIF (*.heif)",
            "JIF - JPEG (*.jif)",
            "JPEG - JPEG (*.jpeg)",
            "JPG - JPEG (*.jpg)",
            "JXL - JPEG XL (*.jxl)",
            "PBM (*.pbm)",
            "PCX (*.pcx)",
            "PGM (*.pgm)",
            "PNG (*.png)",
            "PPM (*.ppm)",
            "RLE  (*.rle)",
            "TGA (*.tga)",
            "TIF (*.tif)",
            "TIFF (*.tiff)",
            "WEBP (*.webp)",
            "Kaikki tiedostot (*.*)"};
        // Compares the filters parsed from the dialog's own filter string, which keeps the two
        // blanks after RLE.
        QCOMPARE(NameFiltersFromFilter(Setup->Ui().pictureDialog->Filter()), Expected);
        // The dialog shows each name with its blanks run together.
        QCOMPARE(Setup->Ui().pictureDialog->nameFilters()[15], QStringLiteral("RLE (*.rle)"));
        // The cast brings the picture dialog to the base type, so that both pointers fit in one
        // braced list.
        for (TOpenDialog* Dialog :
             {Setup->Ui().soundDialog, static_cast<TOpenDialog*>(Setup->Ui().pictureDialog)})
            QCOMPARE(Dialog->fileMode(), QFileDialog::ExistingFiles);
    }

    void PictureFilterHasEveryRegisteredReader() {
        // A reader in the picture library's registry that the dialog's filter leaves out could
        // not be picked in the dialog.
        const auto Setup = Open();
        const QStringList Filters = NameFiltersFromFilter(Setup->Ui().pictureDialog->Filter());
        // Walks the registry itself, so a newly registered reader is covered here without a change
        // to this test.
        for (const TFileFormatReader* Reader : FileFormatReaders())
            for (const TFileFormatExtension& E : Reader->Format().extensions) {
                const QString Pattern = QStringLiteral("*.") + QString::fromStdString(E.extension);
                // The pattern must be followed by a blank or the closing bracket. Otherwise *.tif
                // would be found inside *.tiff and a missing TIF filter would go unnoticed.
                QVERIFY2(Filters.first().contains(Pattern + QLatin1Char(' ')) ||
                             Filters.first().contains(Pattern + QLatin1Char(')')),
                         qPrintable(Pattern));
                // Each extension also needs a filter of its own, built from its Finnish name and
                // the pattern in brackets.
                QVERIFY2(Filters.contains(QString::fromStdString(E.finnishName) + " (" + Pattern +
                                          ")"),
                         qPrintable(Pattern));
            }
    }

    void DeleteKeyOnOnlyEntryKeepsPreview() {
        const auto Setup = Open();
        Fill(*Setup, 1);
        Setup->PictureListClick();
        const std::string Shown = Setup->Ui().preview->FileName();
        QCOMPARE(Shown, *m_config / "p0.bmp");
        // Deleting the only entry leaves nothing to select, so the index becomes -1, and the
        // preview keeps the picture it had.
        QTest::keyClick(Setup->Ui().pictureList, Qt::Key_Delete);
        QCOMPARE(Setup->Ui().pictureList->Count(), 0);
        QCOMPARE(Setup->Ui().pictureList->ItemIndex(), -1);
        QCOMPARE(Setup->Ui().preview->FileName(), Shown);

        // The new files are p1.bmp and p2.bmp, since the numbering goes on from the first Fill.
        // Removing everything with the button clears the preview, unlike the Delete key above.
        Fill(*Setup, 2);
        QTest::mouseClick(Setup->Ui().removeAllButton, Qt::LeftButton);
        QCOMPARE(Setup->Ui().pictureList->Count(), 0);
        QCOMPARE(Setup->Ui().preview->FileName(), std::string());
    }

    void DeleteKeyAndRemoveButtonSelectTheEntryBefore() {
        const auto Setup = Open();
        Fill(*Setup, 4);
        // Of p0 to p3 the entry at index 2 is deleted, so p2.bmp goes and the selection moves to
        // p1.bmp at index 1.
        Setup->Ui().pictureList->SetItemIndex(2);
        QTest::keyClick(Setup->Ui().pictureList, Qt::Key_Delete);
        QCOMPARE(Setup->Ui().pictureList->Count(), 3);
        QCOMPARE(Setup->Ui().pictureList->ItemIndex(), 1);
        QCOMPARE(Setup->Ui().preview->FileName(), *m_config / "p1.bmp");
        // The first entry has none before it, so after its removal the selection stays at index 0,
        // where p1.bmp now is.
        Setup->Ui().pictureList->SetItemIndex(0);
        QTest::mouseClick(Setup->Ui().removeButton, Qt::LeftButton);
        QCOMPARE(Items(*Setup->Ui().pictureList),
                 (std::vector<std::string>{*m_config / "p1.bmp", *m_config / "p3.bmp"}));
        QCOMPARE(Setup->Ui().pictureList->ItemIndex(), 0);
        QCOMPARE(Setup->Ui().preview->FileName(), *m_config / "p1.bmp");
        // Arrow keys move the selection and the preview follows on key up.
        QTest::keyClick(Setup->Ui().pictureList, Qt::Key_Down);
        QCOMPARE(Setup->Ui().pictureList->ItemIndex(), 1);
        QCOMPARE(Setup->Ui().preview->FileName(), *m_config / "p3.bmp");
    }

    void RemoveCheckedLeavesTheOthers() {
        const auto Setup = Open();
        Fill(*Setup, 5);
        // Entries 1 and 3 are checked, with an unchecked one between them. Each removal shifts the
        // entries after it, and the result must still be p0, p2 and p4.
        Setup->Ui().pictureList->SetChecked(1, true);
        Setup->Ui().pictureList->SetChecked(3, true);
        QTest::mouseClick(Setup->Ui().removeCheckedButton, Qt::LeftButton);
        QCOMPARE(Items(*Setup->Ui().pictureList),
                 (std::vector<std::string>{*m_config / "p0.bmp", *m_config / "p2.bmp",
                                           *m_config / "p4.bmp"}));
        // The selection was at 0 before the removal and is expected at 1 afterwards, with the
        // preview on the entry now there, p2.bmp.
        QCOMPARE(Setup->Ui().pictureList->ItemIndex(), 1);
        QCOMPARE(Setup->Ui().preview->FileName(), *m_config / "p2.bmp");
        // Every entry checked: the list and the preview are emptied.
        for (int i = 0; i < 3; ++i) Setup->Ui().pictureList->SetChecked(i, true);
        QTest::mouseClick(Setup->Ui().removeCheckedButton, Qt::LeftButton);
        QCOMPARE(Setup->Ui().pictureList->Count(), 0);
        QCOMPARE(Setup->Ui().preview->FileName(), std::string());
    }

    void SoundListShownActsOnSounds() {
        const auto Setup = Open();
        Fill(*Setup, 2);
        Setup->PictureListClick();
        for (const char* Sound : {"a.wav", "b.wav", "c.wav"}) Setup->Ui().soundList->Add(Sound);
        // The index is set on the sound list while the picture list is still the one shown, and it
        // must survive the switch: the Delete key below removes b.wav.
        Setup->Ui().soundList->SetItemIndex(1);
        QTest::mouseClick(Setup->Ui().listSwitchButton, Qt::LeftButton);
        // The button names the list it would switch to, not the one shown, so it reads Kuvalista
        // while the sounds are shown.
        QCOMPARE(Setup->Ui().listSwitchButton->text(), QStringLiteral("Kuvalista"));
        QVERIFY(!Setup->Ui().shuffleButton->isEnabled());
        QCOMPARE(Setup->ActiveList(), Setup->Ui().soundList);
        QTest::keyClick(Setup->Ui().soundList, Qt::Key_Delete);
        QCOMPARE(Items(*Setup->Ui().soundList), (std::vector<std::string>{"a.wav", "c.wav"}));
        QCOMPARE(Setup->Ui().soundList->ItemIndex(), 0);
        QCOMPARE(Setup->Ui().pictureList->Count(), 2);
        // Removing a sound must touch neither the pictures nor the preview, which still shows the
        // picture from before the switch.
        QCOMPARE(Setup->Ui().preview->FileName(), *m_config / "p0.bmp");
        // "Poista kaikki" empties the sound list only.
        QTest::mouseClick(Setup->Ui().removeAllButton, Qt::LeftButton);
        QCOMPARE(Setup->Ui().soundList->Count(), 0);
        QCOMPARE(Setup->Ui().preview->FileName(), *m_config / "p0.bmp");
        QTest::mouseClick(Setup->Ui().listSwitchButton, Qt::LeftButton);
        QCOMPARE(Setup->Ui().listSwitchButton->text(), QStringLiteral("Musiikkilista"));
        QVERIFY(Setup->Ui().shuffleButton->isEnabled());
    }

    void SpinAndDragMoveEntriesWithTheirCheckMarks() {
        const auto Setup = Open();
        const TBoxAnswer Answer; // a press previews the entry, and these are no pictures
        for (const char* Name : {"a", "b", "c", "d"}) Setup->Ui().pictureList->Add(Name);
        Setup->Ui().pictureList->SetChecked(1, true);
        Setup->Ui().pictureList->SetItemIndex(1);
        // Moves the checked b from index 1 to 0. The check mark and the selection go with it, so
        // row 0 is both checked and selected.
        QTest::mouseClick(Setup->Ui().moveUpButton, Qt::LeftButton);
        QCOMPARE(Items(*Setup->Ui().pictureList), (std::vector<std::string>{"b", "a", "c", "d"}));
        QVERIFY(Setup->Ui().pictureList->Checked(0));
        QCOMPARE(Setup->Ui().pictureList->ItemIndex(), 0);
        QTest::mouseClick(Setup->Ui().moveUpButton, Qt::LeftButton); // already first
        QCOMPARE(Setup->Ui().pictureList->Item(0), std::string("b"));
        Setup->Ui().pictureList->SetItemIndex(3);
        QTest::mouseClick(Setup->Ui().moveDownButton, Qt::LeftButton); // already last
        QCOMPARE(Setup->Ui().pictureList->Item(3), std::string("d"));

        // Press on "a" and drag it down over "c" and "d": it follows the mouse.
        QWidget* View = Setup->Ui().pictureList->viewport();
        // The point is worked out from the present row layout at each call, so it stays right
        // after entries have moved.
        const auto At = [&](int Row) {
            return Setup->Ui()
                       .pictureList->visualItemRect(Setup->Ui().pictureList->item(Row))
                       .center() +
                   QPoint(20, 0);
        };
        // The events are made by hand so that the moves carry the held left button, which marks
        // them as a drag and not as plain movement.
        const auto Send = [&](QEvent::Type Type, QPoint Point, Qt::MouseButtons Buttons) {
            QMouseEvent Event(Type, Point, View->mapToGlobal(Point), Qt::LeftButton, Buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(View, &Event);
        };
        Send(QEvent::MouseButtonPress, At(1), Qt::LeftButton);
        QCOMPARE(Setup->DragIndex(), 1);
        // The list goes from b, a, c, d to b, c, a, d over row 2 and then to b, c, d, a over row
        // 3. The dragged index follows from 1 to 2 to 3, so each move starts from where the last
        // one left the entry.
        Send(QEvent::MouseMove, At(2), Qt::LeftButton);
        Send(QEvent::MouseMove, At(3), Qt::LeftButton);
        QCOMPARE(Items(*Setup->Ui().pictureList), (std::vector<std::string>{"b", "c", "d", "a"}));
        QCOMPARE(Setup->DragIndex(), 3);
        QCOMPARE(Setup->Ui().pictureList->ItemIndex(), 3);
        // Below the last entry nothing happens.
        Send(QEvent::MouseMove, QPoint(20, 200), Qt::LeftButton);
        QCOMPARE(Setup->Ui().pictureList->Item(3), std::string("a"));
        Send(QEvent::MouseButtonRelease, At(3), Qt::NoButton);
        // The check mark still belongs to b, which was not dragged, after all the others have
        // moved past each other.
        QVERIFY(Setup->Ui().pictureList->Checked(0));
    }

    void ShuffleMovesCheckMarksWithEntries() {
        const auto Setup = Open();
        for (const char* Name : {"a", "b", "c", "d", "e", "f"}) Setup->Ui().pictureList->Add(Name);
        Setup->Ui().pictureList->SetChecked(2, true);
        QTest::mouseClick(Setup->Ui().shuffleButton,
                          Qt::LeftButton); // nothing selected: nothing happens
        QCOMPARE(Setup->Ui().pictureList->Item(0), std::string("a"));
        Setup->Ui().pictureList->SetItemIndex(4);
        // The same seed is set again before the plain vector is shuffled, so both shuffles draw
        // the same numbers. Nothing else may draw a random number between the seed and the
        // shuffle, or the two orders would differ.
        SetRandSeed(7);
        QTest::mouseClick(Setup->Ui().shuffleButton, Qt::LeftButton);
        std::vector<std::string> Expected = {"a", "b", "c", "d", "e", "f"};
        SetRandSeed(7);
        ShuffleList(Expected);
        QCOMPARE(Items(*Setup->Ui().pictureList), Expected);
        // Only c was checked, at index 2 before the shuffle. Wherever it lands it must be checked,
        // and no other entry may be.
        for (int i = 0; i < Setup->Ui().pictureList->Count(); ++i)
            QCOMPARE(Setup->Ui().pictureList->Checked(i), Setup->Ui().pictureList->Item(i) == "c");
        // The selection does not follow its entry, which was at index 4; it goes to the top.
        QCOMPARE(Setup->Ui().pictureList->ItemIndex(), 0);
    }

    void OkWritesTheThreeFilesExactly() {
        const auto Setup = Open();
        Setup->Ui().pictureList->Add("/kuvat/a.bmp");
        Setup->Ui().pictureList->Add("/kuvat/ä ö.jpg");
        Setup->Ui().pictureList->SetChecked(0, true); // check marks are not stored
        Setup->Ui().soundList->Add("/äänet/soi.wav");
        // The box is checked by default, so one click unchecks it and opens the size group. The
        // clicks below likewise turn each box to the opposite of its default.
        QTest::mouseClick(Setup->Ui().currentResolutionBox, Qt::LeftButton);
        QVERIFY(Setup->Ui().resolutionGroup->isEnabled());
        Setup->Ui().size1280x960->setChecked(true);
        QTest::mouseClick(Setup->Ui().hintsBox, Qt::LeftButton);
        QTest::mouseClick(Setup->Ui().shuffleBox, Qt::LeftButton);
        QTest::mouseClick(Setup->Ui().allMonitorsBox, Qt::LeftButton);
        Setup->Ui().backgroundSoundBox->setChecked(false);
        Setup->Ui().intervalSlider->setValue(60);
        QCOMPARE(Setup->Ui().intervalValueLabel->text(), QStringLiteral("60 sek."));
        Setup->executeColorDialog = [](QColorDialog& Dialog) {
            // The colour is stored with red in the lowest byte: 0x12 + 0x34 * 256 + 0x56 * 65536 =
            // 5649426, the taustavari value expected below.
            Dialog.setCurrentColor(QColor(0x12, 0x34, 0x56));
            return true;
        };
        QTest::mouseClick(Setup->Ui().backgroundColorButton, Qt::LeftButton);
        // Shown first so that the later check means something: a dialog never shown would be
        // invisible whether or not OK closed it.
        Setup->show();
        QTest::mouseClick(Setup->Ui().okButton, Qt::LeftButton);
        QVERIFY(!Setup->isVisible());
        // The whole file is compared, so the order of the keys and the line ends count too. A new
        // settings file gets plain LF, while the two list files get CR LF after each entry.
        QCOMPARE(ReadFile(Dir() + "tuikel.ini"),
                 std::string("[tuikelo]\nresoluutio=1280x960\ntaustavari=5649426\nohjekupla=0\n"
                             "teema=0\nvakimus=1\narvotaan=1\nyksikuva=0\nresomuutos=1\n"
                             "nykyresb=0\nnopeus=60\nkaikkinaytot=0\n"));
        QCOMPARE(ReadFile(Dir() + "tuikel.txt"), std::string("/kuvat/a.bmp\r\n/kuvat/ä ö.jpg\r\n"));
        QCOMPARE(ReadFile(Dir() + "tuikel2.txt"), std::string("/äänet/soi.wav\r\n"));
    }

    void OkKeepsVakimusAndEmptyListsGiveEmptyFiles() {
        // No control sets this key. The value 0 differs from the 1 written to a new file, so
        // finding it again shows that it was read and kept.
        WriteFile(Dir() + "tuikel.ini", "[tuikelo]\r\nvakimus=0\r\n");
        const auto Setup = Open();
        Setup->show();
        QTest::mouseClick(Setup->Ui().okButton, Qt::LeftButton);
        // The existing line stays in its place and the other keys are added after it, with the CR
        // LF the file already used.
        QCOMPARE(ReadFile(Dir() + "tuikel.ini"),
                 std::string("[tuikelo]\r\nvakimus=0\r\nresoluutio=800x600\r\ntaustavari=0\r\n"
                             "ohjekupla=1\r\nteema=1\r\narvotaan=0\r\nyksikuva=0\r\n"
                             "resomuutos=0\r\nnykyresb=1\r\nnopeus=5\r\nkaikkinaytot=1\r\n"));
        // The comparison with an empty string fails for a missing file, so this also checks that
        // both list files were created.
        QCOMPARE(ReadFile(Dir() + "tuikel.txt"), std::string());
        QCOMPARE(ReadFile(Dir() + "tuikel2.txt"), std::string());
    }

    void OkThatCannotWriteReportsAndStaysOpen() {
        const auto Setup = Open();
        Setup->Ui().pictureList->Add("a.bmp");
        Setup->show();
        // The settings directory is taken by a file, so nothing can be written there.
        WriteFile(*m_config / "tuikelo", "");
        const TBoxAnswer Answer;
        QTest::mouseClick(Setup->Ui().okButton, Qt::LeftButton);
        // The message names the settings file, and the dialog stays open afterwards, so the user's
        // changes are not lost.
        QCOMPARE(Answer.Text(),
                 QString::fromStdString("Unable to write to " + Dir() + "tuikel.ini."));
        QVERIFY(Setup->isVisible());
    }

    void CancelWritesNothingAndOnlyTheButtonsClose() {
        const auto Setup = Open();
        Setup->show();
        QVERIFY(QTest::qWaitForWindowExposed(Setup.get()));
        // close() returns false when the window refuses to close. OK and Cancel have to hide the
        // dialog by another way than such a request.
        QVERIFY(!Setup->close()); // a close request from outside is refused
        QVERIFY(Setup->isVisible());
        Setup->executeColorDialog = [](QColorDialog& Dialog) {
            Dialog.setCurrentColor(Qt::red);
            return true;
        };
        QTest::mouseClick(Setup->Ui().backgroundColorButton, Qt::LeftButton);
        // Pure red is 255 because red is the lowest byte. The setting changes at once when the
        // colour is chosen, so the checks below show that Cancel still writes nothing.
        QCOMPARE(Setup->Settings().backgroundColor, 255);
        QTest::mouseClick(Setup->Ui().cancelButton, Qt::LeftButton);
        QVERIFY(!Setup->isVisible());
        // Nullopt here means that the file was not created at all, not merely that it is empty.
        QVERIFY(!ReadFile(Dir() + "tuikel.ini"));
        QVERIFY(!ReadFile(Dir() + "tuikel.txt"));
    }

    void TestRunUsesTheControlsAndWritesNothing() {
        WriteFile(Dir() + "tuikel.ini", "[tuikelo]\nnopeus=9\n");
        const auto Setup = Open();
        Setup->Ui().pictureList->Add("a.bmp");
        Setup->Ui().pictureList->Add("b.bmp");
        Setup->Ui().pictureList->SetChecked(0, true);
        // Differs from the 9 in the settings file, so the value the run receives shows whether it
        // came from the control or from the file.
        Setup->Ui().intervalSlider->setValue(17);
        QTest::mouseClick(Setup->Ui().singlePictureBox, Qt::LeftButton);
        // The checks on the run are inside the callback, so without this flag the test would pass
        // even if the callback were not called.
        bool Ran = false;
        Setup->showTestRun = [&](const TTestRun& Run) {
            Ran = true;
            QCOMPARE(Run.settings.intervalSeconds, 17);
            QVERIFY(Run.settings.singlePicture);
        };
        QTest::mouseClick(Setup->Ui().testRunButton, Qt::LeftButton);
        QVERIFY(Ran);
        // The run had a copy: the dialog's own settings are as they were.
        QCOMPARE(Setup->Settings().intervalSeconds, 9);
        QCOMPARE(ReadFile(Dir() + "tuikel.ini"), std::string("[tuikelo]\nnopeus=9\n"));
        QVERIFY(!ReadFile(Dir() + "tuikel.txt"));
    }

    void HelpWindowShowsItsTextAndClosesOnlyBySulje() {
        const QStringList Lines = THelpWindow::HelpText().split(QStringLiteral("\r\n"));
        // 26 lines mean 25 breaks, because the last line has none after it.
        QCOMPARE(Lines.size(), 26);
        QCOMPARE(Lines[0], QString(34, QLatin1Char(' ')) + QStringLiteral("T U I K E L O  1.0"));
        QCOMPARE(Lines[18], QStringLiteral("TAUSTALLA EI ONNISTU !  Ohjelma saattaa juuttua. 5 Mt "
                                           "vielä onnistuu.  "));
        QCOMPARE(Lines[19], QStringLiteral("Kokeiltu : AMD-K6-2-333, 32Mt, Trio 1 Mt. "));
        QCOMPARE(Lines[25], QString(58, QLatin1Char(' ')));
        // Every line break is CR LF.
        QCOMPARE(THelpWindow::HelpText().count(QLatin1Char('\r')), 25);
        QCOMPARE(THelpWindow::HelpText().count(QLatin1Char('\n')), 25);

        // Declared before the setup dialog, which is given a pointer to it, so it is destroyed
        // after that dialog.
        THelpWindow Help;
        const auto Setup = Open();
        Setup->SetHelpWindow(&Help);
        // The second round shows that the help window can be opened again after it has been
        // closed.
        for (int Round = 0; Round < 2; ++Round) {
            bool Refused = false;
            QString Shown;
            // Queued before the click on the help button, because that click returns only when the
            // help window is closed. The lambda tries an outside close, reads the text, and then
            // ends the wait with the window's own button.
            QTimer::singleShot(0, [&] {
                Refused = !Help.close() && Help.isVisible();
                Shown = Help.Ui().helpText->text();
                QTest::mouseClick(Help.Ui().closeButton, Qt::LeftButton);
            });
            QTest::mouseClick(Setup->Ui().helpButton, Qt::LeftButton);
            QVERIFY(Refused);
            QVERIFY(!Help.isVisible());
            // The label shows the text with plain line feeds, so it is split on those and must
            // give the same 26 lines.
            QCOMPARE(Shown.split(QLatin1Char('\n')), Lines);
        }
    }

    void HintBubbleShowsWhileOhjekuplaIsOn() {
        const auto Setup = Open();
        Setup->show();
        QVERIFY(QTest::qWaitForWindowExposed(Setup.get()));
        // The pointer goes to the viewport, the widget that really lies under it, and the hint of
        // the list must still be found.
        QTest::mouseMove(Setup->Ui().pictureList->viewport(), QPoint(60, 60));
        QTRY_VERIFY(Setup->Ui().hints->Bubble());
        QCOMPARE(Setup->Ui().hints->Bubble()->objectName(), QStringLiteral("HintLista"));
        // Moving off the list takes the bubble away before the box is clicked, so a bubble seen
        // later could only be a new one.
        QTest::mouseMove(Setup->Ui().hintsBox, QPoint(5, 8));
        QTRY_VERIFY(!Setup->Ui().hints->Bubble());
        QTest::mouseClick(Setup->Ui().hintsBox, Qt::LeftButton, {}, QPoint(5, 8));
        QVERIFY(!Setup->Settings().hints);
        // A different point from the first move, so that the pointer really enters the list again.
        QTest::mouseMove(Setup->Ui().pictureList->viewport(), QPoint(70, 70));
        // That something does not appear cannot be polled for, so a fixed wait gives the bubble
        // ample time to come.
        QTest::qWait(100); // ten times the hint pause
        QVERIFY(!Setup->Ui().hints->Bubble());
    }

    void CaptionBarDragMovesTheDialog() {
        const auto Setup = Open();
        Setup->move(100, 100);
        Setup->show();
        QVERIFY(QTest::qWaitForWindowExposed(Setup.get()));
        auto* Bar = Setup->findChild<QWidget*>(QStringLiteral("caption"));
        QVERIFY(Bar);
        QCOMPARE(Bar->size(), QSize(629, 20));
        QCOMPARE(Setup->size(), QSize(629, 20 + 426));
        // Read back after the window is up, because a window system need not place it exactly
        // where it was asked to.
        const QPoint Start = Setup->pos();
        const auto Send = [&](QEvent::Type Type, QPoint Point, Qt::MouseButtons Buttons) {
            // The global point is worked out from where the bar is at that moment, so the event
            // looks the same as one from a real mouse.
            QMouseEvent Event(Type, Point, Bar->mapToGlobal(Point), Qt::LeftButton, Buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(Bar, &Event);
        };
        Send(QEvent::MouseButtonPress, QPoint(100, 10), Qt::LeftButton);
        Send(QEvent::MouseMove, QPoint(130, 25), Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, QPoint(130, 25), Qt::NoButton);
        // From (100, 10) to (130, 25) the pointer moves 30 right and 15 down, and the dialog must
        // move by the same amount. It is polled because the new position may arrive through the
        // event loop.
        QTRY_COMPARE(Setup->pos(), Start + QPoint(30, 15));
    }

    void OpenDialogPreviewsTheCurrentFile() {
        TPGOpenDialog Dialog;
        // The spy must be connected before the file is set, or a signal that came early would be
        // missed.
        QSignalSpy Ready(Dialog.Preview(), &TPGPreview::PreviewReady);
        // Emits the signal the file dialog sends when the user moves to another file, so no window
        // or list has to be shown.
        emit Dialog.currentChanged(QString::fromStdString(Red));
        QVERIFY(Ready.wait(5000));
        QCOMPARE(Dialog.Preview()->Image().size(), QSize(40, 30));
    }

    void PreviewOfTheOpenDialogLoadsOnItsWorker() {
        TPGOpenDialog Dialog;
        TPGPreview* Preview = Dialog.Preview();
        QSignalSpy Ready(Preview, &TPGPreview::PreviewReady);
        // Returns before the picture is ready. Image() may be read only after PreviewReady has
        // come, and the wait runs the event loop that delivers it.
        Preview->SetFileName(QString::fromStdString(Wide));
        QVERIFY(Ready.wait(5000));
        // 400 x 100 shrunk into the 200 x 200 preview keeping its aspect ratio.
        QCOMPARE(Preview->Image().size(), QSize(200, 50));
        // Samples the middle of the shrunken picture, which must hold the picture's own colour and
        // not an empty background.
        QCOMPARE(Preview->Image().pixelColor(100, 25), QColor(Qt::blue));
        Preview->SetFileName(QString::fromStdString(Red));
        QVERIFY(Ready.wait(5000));
        // A picture smaller than the preview keeps its size and is not enlarged.
        QCOMPARE(Preview->Image().size(), QSize(40, 30));
        // No picture: an empty preview, no message.
        const std::string Bad = *m_config / "bad.bmp";
        // Starts with the two letters of a bitmap file, so the start looks right and the rest
        // cannot be read as a picture.
        WriteFile(Bad, "BM but no picture");
        Preview->SetFileName(QString::fromStdString(Bad));
        // The signal comes after a failed load too, so a caller waiting for it is not left
        // hanging; the empty image tells the difference.
        QVERIFY(Ready.wait(5000));
        QVERIFY(Preview->Image().isNull());
    }
};

int main(int argc, char** argv) {
    // Has to be created before the tests run, since widgets cannot exist without an application
    // object.
    TApplication Application(argc, argv);
    TSetupDialogTest Test;
    // The number of failed tests becomes the exit code, so 0 means that all passed.
    return QTest::qExec(&Test, argc, argv);
}

#include "SetupDialogTest.moc"
