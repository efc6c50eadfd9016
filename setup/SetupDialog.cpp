/*
 * Builds the setup dialog, fills it from the saved lists and settings, and turns clicks into list
 * edits, previews, test runs and saving. The picture and sound lists share one place and one set
 * of handlers, which ask ActiveList which of them is showing. The constructor lays out the
 * controls and loads the list files; the settings follow at the first activation, which copies
 * them into the controls. OkClick gathers the controls' states back into m_settings and writes the
 * settings and both lists. Errors escaping a push button's handler end in an error report.
 */
#include "setup/SetupDialog.h"

#include "PGImage.h"
#include "PGOpenDialog.h"
#include "PGReaders.h"
#include "base/SysUtils.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "settings/ListFile.h"
#include "settings/Settings.h"
#include "settings/UserState.h"
#include "setup/CaptionBar.h"
#include "setup/CheckList.h"
#include "setup/Fonts.h"
#include "setup/HelpWindow.h"
#include "setup/Hints.h"
#include "slideshow/FolderScan.h"
#include "slideshow/SaverWindow.h"
#include "slideshow/WarningBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

#include <sys/stat.h>

namespace {

constexpr int KeyDelete = Qt::Key_Delete;

// The open dialogs' last folders, in our state file.
constexpr char PicturesFolderKey[] = "pictures";
constexpr char SoundsFolderKey[] = "sounds";

const char ListaHint[] = "Poisto : Delete tai Poista-nappi\r\nSiirto   : Hiiri - vasen alhaalla "
                         "tai nuoli-napit\r\nRuksattuja kuvia ei näytetä kokeillessa";
const char Lista2Hint[] = "Poisto : Delete tai Poista-nappi\r\nSiirto   : Hiiri - vasen alhaalla "
                          "tai nuoli-napit\r\nEnsimmäinen soitetaan";
// The picture dialog's filter: every format of the picture library by its Finnish name.
const char PictureFilterTitle[] = "Kuvatiedostot";
const char AllFilesTitle[] = "Kaikki tiedostot";
const char FolderHint[] = "Lisää listaan kansion: näytetään kaikki sen ja sen\r\nalikansioiden "
                         "kuvat. Kuvat, joita ei voi lukea, ohitetaan";
const char FolderTitle[] = "Valitse kansio, jonka kaikki kuvat näytetään";
const char PictureTitle[] =
    "Valitse kuvat (ctrl alhaalla voit valita monta, shift + ens.+viim. monta peräkkäistä)";

QString Text(const char* Utf8) {
    return QString::fromUtf8(Utf8);
}

// Red sits in the low byte, then green, then blue: 0xFF8000 gives red 0, green 128 and blue 255.
// Higher bits are ignored.
QColor QtColor(uint32_t C) {
    return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF));
}

// The reverse of QtColor: red 0, green 128, blue 255 becomes 0xFF8000. The top byte stays 0, so
// the result is not negative, and alpha is lost.
int32_t ColorValue(const QColor& C) {
    return int32_t(uint32_t(C.red()) | uint32_t(C.green()) << 8 | uint32_t(C.blue()) << 16);
}

// Takes the texts alone. Check marks are dropped, so they do not reach the list files.
TStringList Entries(const TCheckListBox& List) {
    TStringList Result;
    for (int i = 0; i < List.Count(); ++i) Result.push_back(List.Item(i));
    return Result;
}

// Runs a top-level widget modally: returns when it has been hidden or closed.
void ShowModal(QWidget& Window) {
    class TWatcher : public QObject {
    public:
        explicit TWatcher(QEventLoop& Loop) : m_loop(Loop) {}
        bool eventFilter(QObject*, QEvent* Event) override {
            // The event is only watched: returning false lets the window handle it as usual.
            if (Event->type() == QEvent::Hide || Event->type() == QEvent::Close) m_loop.quit();
            return false;
        }

    private:
        QEventLoop& m_loop;
    };
    QEventLoop Loop;
    TWatcher Watcher(Loop);
    Window.installEventFilter(&Watcher);
    // Qt takes up a change of modality only while the window is hidden, so this has to come before
    // show().
    Window.setWindowModality(Qt::ApplicationModal);
    Window.show();
    // A window that hides itself during show() has already made the watcher call quit(). That has
    // no effect on a loop not yet running, and exec() would then wait with nothing left to end it.
    if (Window.isVisible()) Loop.exec();
    // The window belongs to the caller and may live on, while the watcher and its loop end here.
    Window.removeEventFilter(&Watcher);
}

} // namespace

std::string BadPictureMessage(const std::string& Entry) {
    return "Kuva " + Entry + " on viallinen tai\rväärää tyyppiä. Poista se listalta";
}

// The order matters in places: the hints object must exist before the first SetHint call, and
// LoadListFiles comes last because it fills both list boxes.
TSetupDialog::TSetupDialog(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("Setup"));
    QWidget* Client =
        MakeCaptionedWindow(this, QStringLiteral("Tuikelo 1.0"), ClientWidth, ClientHeight);
    QPalette Colors = Client->palette();
    Colors.setColor(QPalette::Window, QtColor(DialogColor));
    Colors.setColor(QPalette::WindowText, Qt::black);
    Client->setPalette(Colors);
    // A plain child widget does not paint its palette's background by itself; without this the
    // dialog colour would not show.
    Client->setAutoFillBackground(true);
    setFont(DialogFont(12));

    const auto Place = [](QWidget* Control, const char* Name, int Left, int Top, int Width,
                          int Height) {
        Control->setObjectName(QString::fromLatin1(Name));
        Control->setGeometry(Left, Top, Width, Height);
    };
    const auto MakeButton = [&](const char* Name, const char* Caption, int Left, int Top, int Width,
                                void (TSetupDialog::*Handler)()) {
        auto* Button = new QPushButton(Text(Caption), Client);
        Place(Button, Name, Left, Top, Width, 21);
        Button->setAutoDefault(false);
        // An error escaping the handler (settings that cannot be written, say) is reported
        // here, the dialog staying as it is: an exception must not unwind through Qt's code.
        connect(Button, &QPushButton::clicked, this, [this, Handler] {
            try {
                (this->*Handler)();
            } catch (const std::exception& E) {
                ShowErrorReport(QString::fromUtf8(E.what()));
            }
        });
        return Button;
    };
    const auto MakeCheckBox = [&](const char* Name, const char* Caption, int Left, int Top,
                                  int Width, bool Checked) {
        auto* Box = new QCheckBox(Text(Caption), Client);
        Place(Box, Name, Left, Top, Width, 17);
        Box->setChecked(Checked);
        return Box;
    };

    m_ui.hints = new THints(this);

    m_ui.pictureList = new TCheckListBox(Client);
    m_ui.soundList = new TCheckListBox(Client);
    Place(m_ui.pictureList, "lista", 8, 3, 353, 225);
    // Both lists have the same geometry. The sound list is made second and so lies on top: showing
    // it covers the picture list, and hiding it uncovers that list again.
    Place(m_ui.soundList, "lista2", 8, 3, 353, 225);
    m_ui.soundList->hide();
    for (TCheckListBox* List : {m_ui.pictureList, m_ui.soundList}) {
        QPalette ListColors = List->palette();
        ListColors.setColor(QPalette::Base, QtColor(DialogColor));
        List->setPalette(ListColors);
        // The sound list gets this handler too; PictureListClick returns at once while that list
        // is showing.
        List->onClick = [this] { PictureListClick(); };
        List->onKeyUp = [this](int Key) { ListKeyUp(Key); };
        List->onMouseDown = [this](Qt::MouseButton B, QPoint P) { ListMouseDown(B, P); };
        List->onDragOver = [this](QPoint P) { ListDragOver(P); };
    }
    m_ui.hints->SetHint(m_ui.pictureList, Text(ListaHint));
    m_ui.hints->SetHint(m_ui.soundList, Text(Lista2Hint));

    auto* Panel = new QWidget(Client);
    Place(Panel, "Panel1", 392, 5, 227, 230);
    m_ui.preview = new TPGImage(Panel);
    m_ui.preview->setObjectName(QStringLiteral("kuva"));
    m_ui.preview->setGeometry(0, 0, 227, 230);
    m_ui.preview->SetCenter(true);
    m_ui.preview->SetStretch(sShrinkKAR);
    m_ui.preview->SetColor(DialogColor);
    m_ui.preview->SetReadWarningAction(pgwaOKCancelBox);
    m_ui.preview->SetWarningBox(ShowWarningBox);
    m_ui.preview->SetProgressClock(true);
    m_ui.preview->SetScreenDepth(ScreenDepth());

    m_ui.moveUpButton = new QToolButton(Client);
    m_ui.moveDownButton = new QToolButton(Client);
    Place(m_ui.moveUpButton, "SpinUp", 366, 112, 20, 10);
    Place(m_ui.moveDownButton, "SpinDown", 366, 122, 20, 10);
    m_ui.moveUpButton->setArrowType(Qt::UpArrow);
    m_ui.moveDownButton->setArrowType(Qt::DownArrow);
    connect(m_ui.moveUpButton, &QToolButton::clicked, this, &TSetupDialog::MoveUpClick);
    connect(m_ui.moveDownButton, &QToolButton::clicked, this, &TSetupDialog::MoveDownClick);

    m_ui.listSwitchButton =
        MakeButton("valmus", "Musiikkilista", 251, 240, 110, &TSetupDialog::ListSwitchClick);
    m_ui.currentResolutionBox = MakeCheckBox("cbnykyres", "Nykyinen resoluutio", 6, 243, 131, true);
    connect(m_ui.currentResolutionBox, &QCheckBox::clicked, this,
            &TSetupDialog::CurrentResolutionBoxClick);

    m_ui.resolutionGroup = new QGroupBox(QStringLiteral("RESOLUUTIO"), Client);
    Place(m_ui.resolutionGroup, "resbox", 8, 272, 113, 137);
    // Matches the checked "Nykyinen resoluutio" above: the sizes can be chosen only while that box
    // is off.
    m_ui.resolutionGroup->setEnabled(false);
    m_ui.hints->SetHint(m_ui.resolutionGroup, Text("Resoluution väliaikainen vaihto."));
    const char* const Sizes[] = {"640x480",  "800x600",  "1024x768",
                                 "1152x864", "1280x960", "1280x1024"};
    // Addresses of the members, in the same order as Sizes, so that the loop can create each
    // button and store it in its own field. The two arrays must be kept in step.
    QRadioButton** const Radios[] = {&m_ui.size640x480,  &m_ui.size800x600,  &m_ui.size1024x768,
                                     &m_ui.size1152x864, &m_ui.size1280x960, &m_ui.size1280x1024};
    for (int i = 0; i < 6; ++i) {
        *Radios[i] = new QRadioButton(Text(Sizes[i]), m_ui.resolutionGroup);
        // The buttons start at 24, 40 and so on down to 104. The name given here is a placeholder,
        // replaced on the next line by "b1" to "b6".
        Place(*Radios[i], "b1", 5, 24 + 16 * i, 100, 17);
        (*Radios[i])->setObjectName(QStringLiteral("b%1").arg(i + 1));
    }

    m_ui.removeButton = MakeButton("poista", "Poista", 221, 272, 80, &TSetupDialog::RemoveClick);
    m_ui.removeCheckedButton = MakeButton("poistaRas", "Poista ruksatut", 317, 272, 102,
                                          &TSetupDialog::RemoveCheckedClick);
    m_ui.removeAllButton =
        MakeButton("poistaKaikki", "Poista kaikki", 435, 272, 80, &TSetupDialog::RemoveAllClick);
    m_ui.addButton = MakeButton("lisaa", "Lisää", 531, 272, 80, &TSetupDialog::AddClick);
    // Below the preview, in line with "Musiikkilista": nothing else moves.
    m_ui.addFolderButton =
        MakeButton("lisaaKansio", "Lisää kansio...", 497, 240, 114, &TSetupDialog::AddFolderClick);
    m_ui.hints->SetHint(m_ui.addFolderButton, Text(FolderHint));
    m_ui.backgroundSoundBox = MakeCheckBox("cbteema", "Musiikki", 142, 275, 67, true);
    m_ui.shuffleBox =
        MakeCheckBox("cbarvotaan", "Arvotaan aina uusi järjestys", 142, 298, 179, false);
    // The boxes report clicked, not toggled, because clicked is not sent when code calls
    // setChecked. With toggled, loading the settings would run the handlers, and those that flip a
    // flag would undo what was just loaded.
    connect(m_ui.shuffleBox, &QCheckBox::clicked, this, &TSetupDialog::ShuffleBoxClick);
    m_ui.singlePictureBox =
        MakeCheckBox("cbyksikuva", "Yksi kuva kerrallaan", 142, 320, 179, false);
    connect(m_ui.singlePictureBox, &QCheckBox::clicked, this, &TSetupDialog::SinglePictureBoxClick);
    m_ui.shuffleButton =
        MakeButton("arvo", "Arvo järjestys", 339, 304, 80, &TSetupDialog::ShuffleClick);
    m_ui.backgroundColorButton =
        MakeButton("taustav", "Taustaväri", 435, 304, 80, &TSetupDialog::BackgroundColorClick);
    m_ui.helpButton = MakeButton("ohje", "Ohje", 531, 304, 80, &TSetupDialog::HelpClick);

    m_ui.intervalLabel = new QLabel(Text("Vaihto-\nväli"), Client);
    Place(m_ui.intervalLabel, "Label1", 128, 347, 38, 30);
    m_ui.intervalLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_ui.intervalSlider = new QSlider(Qt::Horizontal, Client);
    Place(m_ui.intervalSlider, "liuku", 176, 352, 390, 33);
    m_ui.intervalSlider->setRange(1, 60);
    m_ui.intervalSlider->setValue(5);
    m_ui.intervalSlider->setPageStep(1);
    m_ui.intervalSlider->setSingleStep(1);
    m_ui.intervalSlider->setTickInterval(1);
    m_ui.intervalSlider->setTickPosition(QSlider::TicksBelow);
    // Connected after setValue(5) on purpose: the handler writes to intervalValueLabel, which is
    // created only below, so no change of value may come in between.
    connect(m_ui.intervalSlider, &QSlider::valueChanged, this, &TSetupDialog::IntervalSliderChange);

    m_ui.intervalValueLabel = new QLabel(Client);
    Place(m_ui.intervalValueLabel, "aikalb", 579, 360, 46, 15);

    m_ui.hintsBox = MakeCheckBox("cbOhjekupla", "Ohjekupla", 141, 392, 92, true);
    connect(m_ui.hintsBox, &QCheckBox::clicked, this, &TSetupDialog::HintsBoxClick);
    // In the free space between "Ohjekupla" and the buttons of the bottom row.
    m_ui.allMonitorsBox = MakeCheckBox("cbkaikkinaytot", "Kaikki näytöt", 239, 392, 98, true);
    m_ui.hints->SetHint(m_ui.allMonitorsBox,
                        Text("Kuvat kaikille näytöille.\r\nPois päältä vain päänäytölle,\r\n"
                             "muille taustaväri."));
    m_ui.cancelButton = MakeButton("peruuta", "Peruuta", 341, 392, 80, &TSetupDialog::CancelClick);
    m_ui.testRunButton =
        MakeButton("kokeile", "Kokeile", 436, 392, 80, &TSetupDialog::TestRunClick);
    m_ui.okButton = MakeButton("okbutton", "OK", 531, 392, 80, &TSetupDialog::OkClick);

    m_ui.soundDialog = new TOpenDialog(this);
    m_ui.soundDialog->setObjectName(QStringLiteral("musdi"));
    m_ui.soundDialog->SetDefaultExt(QStringLiteral("wav"));
    m_ui.soundDialog->SetFilter(QStringLiteral("wav|*.wav"));

    m_ui.pictureDialog = new TPGOpenDialog(this);
    m_ui.pictureDialog->setObjectName(QStringLiteral("listadi"));
    m_ui.pictureDialog->SetTitle(Text(PictureTitle));
    m_ui.pictureDialog->SetFilter(Text(
        PictureFilter(TFilterNames::Finnish, PictureFilterTitle, AllFilesTitle).c_str()));

    m_ui.colorDialog = new QColorDialog(this);
    m_ui.colorDialog->setObjectName(QStringLiteral("coldi"));
    // Our own dialog: its custom colours are always shown beside the basic ones.
    m_ui.colorDialog->setOption(QColorDialog::DontUseNativeDialog);

    // The handlers reach the file, colour and folder dialogs and the test window through these
    // function members. A replacement must keep their meaning: true for an accepted dialog, and an
    // empty string from chooseFolder when the user cancels.
    executeFileDialog = [](TOpenDialog& Dialog) { return Dialog.Execute(); };
    executeColorDialog = [](QColorDialog& Dialog) { return Dialog.exec() == QDialog::Accepted; };
    showTestRun = [this](const TTestRun& Run) { RunTestWindow(Run); };
    chooseFolder = [this] {
        return QFileDialog::getExistingDirectory(this, Text(FolderTitle), QString(),
                                                 QFileDialog::ShowDirsOnly |
                                                     QFileDialog::DontUseNativeDialog)
            .toStdString();
    };

    // As with any form, an error escaping the creation handler is reported and the dialog
    // goes on with what was done.
    try {
        LoadListFiles();
    } catch (const std::exception& E) {
        ShowErrorReport(QString::fromUtf8(E.what()));
    }
}

TSetupDialog::~TSetupDialog() = default;

TCheckListBox* TSetupDialog::ActiveList() const {
    // isHidden() tells whether this widget itself was hidden. isVisible() would be false for both
    // lists as long as the dialog is not on the screen, and the choice would be wrong during
    // construction.
    return m_ui.soundList->isHidden() ? m_ui.pictureList : m_ui.soundList;
}

void TSetupDialog::LoadListFiles() {
    // Leaves the settings and the first preview to the next activation; only the lists are filled
    // now.
    m_firstActivation = true;
    const std::string Directory = ConfigDirectory();
    const std::pair<const char*, TCheckListBox*> Files[] = {{PictureListFileName, m_ui.pictureList},
                                                            {SoundListFileName, m_ui.soundList}};
    for (const auto& [Name, List] : Files) {
        // A missing file is normal and leaves its list empty. An error while reading one leaves
        // the loop, so the files after it are not loaded; the constructor reports it.
        if (!FileExists(Directory + Name)) continue;
        for (const std::string& Entry : LoadListFile(Directory + Name)) List->Add(Entry);
        if (List->Count() > 0) List->SetItemIndex(0);
    }
}

// PreviewEntry with a message for the user instead of an exception. Callers that want a failure to
// go to the error report call PreviewEntry directly.
void TSetupDialog::ShowPreview(const std::string& Entry) {
    try {
        PreviewEntry(Entry);
    } catch (const std::exception&) {
        // Noted before the message box opens, so that PictureListClick does not try the same entry
        // again and repeat the message.
        m_refusedEntry = Entry;
        ShowMessage(QString::fromUtf8(BadPictureMessage(Entry)));
    }
}

void TSetupDialog::PreviewEntry(const std::string& Entry) {
    // Drops the search of a folder shown earlier, so that its result can no longer replace the new
    // preview.
    m_folderPreview.reset();
    struct stat Info;
    // stat() follows symbolic links, so a link to a folder counts as a folder. Whatever is not a
    // folder, including an empty or missing path, goes to the preview as a file name.
    if (Entry.empty() || ::stat(Entry.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode)) {
        m_ui.preview->SetFileName(Entry);
        return;
    }
    // The folder's first picture: at once when it is found soon, else when it is found, the
    // dialog going on meanwhile.
    m_ui.preview->SetFileName("");
    m_folderPreview =
        std::make_unique<TPictureSource>(TStringList{Entry}, RegisteredPictureExtensions(), 1);
    // A wait that succeeds is handled right here, without a notice; FolderPictureFound itself
    // tells a found picture from a search that ended with none.
    if (m_folderPreview->WaitForMore(0, WholeListWait)) {
        FolderPictureFound();
        return;
    }
    // The queued call makes FolderPictureFound run from the dialog's own event loop, whichever
    // thread the notice comes from. The notice is set before it is requested, so that none can be
    // missed.
    m_folderPreview->SetNotice([this] {
        QMetaObject::invokeMethod(this, &TSetupDialog::FolderPictureFound, Qt::QueuedConnection);
    });
    m_folderPreview->RequestNotice(0);
}

void TSetupDialog::FolderPictureFound() {
    // A notice of a folder shown before may come after the next one was asked for.
    if (!m_folderPreview || (m_folderPreview->Count() == 0 && !m_folderPreview->Done())) return;
    // Taking the source out of the member makes any further notice return at the test above. It
    // also keeps the source alive to the end of this method, even if the message box below lets
    // the user start another preview.
    const std::unique_ptr<TPictureSource> Source = std::move(m_folderPreview);
    // The search is done and the folder holds no picture: the preview stays empty, as PreviewEntry
    // left it, without a message.
    if (Source->Count() == 0) return;
    try {
        m_ui.preview->SetFileName(Source->Path(0));
    } catch (const std::exception&) {
        // The message names the picture inside the folder, not the folder's list entry.
        ShowMessage(QString::fromUtf8(BadPictureMessage(Source->Path(0))));
    }
}

// Reached from both event() and the timer of showEvent; the flag lets the first of them do the
// work and makes later calls return.
void TSetupDialog::ShowSettingsOnFirstActivation() {
    if (!m_firstActivation) return;
    // Cleared before anything else, because ShowPreview can open a message box, and closing that
    // activates the dialog again while this method is still running.
    m_firstActivation = false;
    if (m_ui.pictureList->Count() > 0) ShowPreview(m_ui.pictureList->Item(0));

    // Replaces the 500 milliseconds set by the THints constructor, so the bubbles come up almost
    // at once.
    m_ui.hints->SetHintPause(10);
    const bool HaveSettings = FileExists(ConfigDirectory() + IniFileName);
    if (HaveSettings) LoadSettings(m_settings);
    m_ui.intervalSlider->setValue(m_settings.intervalSeconds);
    // Set by hand because the slider sends valueChanged only for a real change: a saved interval
    // of 5 equals the slider's first value, and the label would stay empty.
    m_ui.intervalValueLabel->setText(QString::number(m_settings.intervalSeconds) +
                                     QStringLiteral(" sek."));
    if (!HaveSettings) {
        // "Nykyinen resoluutio" and the sizes keep their first states.
        m_ui.size800x600->setChecked(true);
        m_ui.hintsBox->setChecked(true);
        m_ui.backgroundSoundBox->setChecked(true);
        m_ui.shuffleBox->setChecked(false);
        m_ui.singlePictureBox->setChecked(false);
        m_ui.allMonitorsBox->setChecked(true);
        return;
    }
    m_ui.currentResolutionBox->setChecked(m_settings.keepCurrentResolution);
    // Loading the box above does not send clicked, so CurrentResolutionBoxClick does not run and
    // the group has to be switched here.
    m_ui.resolutionGroup->setEnabled(!m_settings.keepCurrentResolution);
    m_ui.hintsBox->setChecked(m_settings.hints);
    m_ui.backgroundSoundBox->setChecked(m_settings.backgroundSound);
    m_ui.shuffleBox->setChecked(m_settings.shuffle);
    m_ui.singlePictureBox->setChecked(m_settings.singlePicture);
    m_ui.allMonitorsBox->setChecked(m_settings.allMonitors);
    m_ui.hints->SetShowHint(m_ui.resolutionGroup, m_settings.hints);
    m_ui.hints->SetShowHint(m_ui.allMonitorsBox, m_settings.hints);
    m_ui.hints->SetShowHint(m_ui.pictureList, m_settings.hints);
    m_ui.hints->SetShowHint(m_ui.addFolderButton, m_settings.hints);
    // Exactly the box whose text is the resolution setting, or none.
    for (QRadioButton* Radio : {m_ui.size640x480, m_ui.size800x600, m_ui.size1024x768,
                                m_ui.size1152x864, m_ui.size1280x960, m_ui.size1280x1024}) {
        // An exclusive button that is checked cannot be unchecked by itself. Exclusiveness is
        // therefore lifted while each state is set, which allows "none" when the saved text
        // matches no button; "1024x768" checks just the third.
        Radio->setAutoExclusive(false);
        Radio->setChecked(Radio->text().toStdString() == m_settings.resolution);
        Radio->setAutoExclusive(true);
    }
}

void TSetupDialog::PictureListClick() {
    if (ActiveList() != m_ui.pictureList || m_ui.pictureList->ItemIndex() < 0) return;
    const std::string Entry = m_ui.pictureList->Item(m_ui.pictureList->ItemIndex());
    // A refused entry is not tried again on repeated clicks or keys. Selecting a different one
    // clears the mark, and the refused entry then gets a new try when the user returns to it.
    if (m_refusedEntry == Entry) return;
    m_refusedEntry.reset();
    // The picture already in the preview is not read a second time.
    if (m_ui.preview->FileName() != Entry) ShowPreview(Entry);
}

void TSetupDialog::ListKeyUp(int Key) {
    if (ActiveList() == m_ui.soundList) {
        if (m_ui.soundList->ItemIndex() >= 0 && Key == KeyDelete) {
            const int K = m_ui.soundList->ItemIndex();
            m_ui.soundList->Delete(K);
            // The selection goes to the row above the deleted one: after deleting row 3, row 2 is
            // selected. After deleting row 0 it stays at 0, now the former row 1.
            m_ui.soundList->SetItemIndex(K > 0 ? K - 1 : 0);
        }
        return;
    }
    if (m_ui.pictureList->ItemIndex() < 0) return;
    // The arrow keys move the selection too, so every key released in the picture list first
    // brings the preview in line with it.
    PictureListClick();
    if (Key != KeyDelete) return;
    const int K = m_ui.pictureList->ItemIndex();
    m_ui.pictureList->Delete(K);
    m_ui.pictureList->SetItemIndex(K > 0 ? K - 1 : 0);
    // No message of our own here: a failure goes to the error report.
    if (m_ui.pictureList->ItemIndex() >= 0)
        PreviewEntry(m_ui.pictureList->Item(m_ui.pictureList->ItemIndex()));
}

void TSetupDialog::ListMouseDown(Qt::MouseButton Button, QPoint Point) {
    TCheckListBox* List = ActiveList();
    // The dragged row is remembered only for a left press on an item; ListDragOver starts from it.
    if (Button == Qt::LeftButton && List->ItemAtPos(Point) >= 0) m_dragIndex = List->ItemIndex();
}

void TSetupDialog::ListDragOver(QPoint Point) {
    TCheckListBox* List = ActiveList();
    const int Target = List->ItemAtPos(Point);
    // The remembered index may come from the other list or from before rows were deleted, so it is
    // checked against the list showing now.
    if (Target < 0 || m_dragIndex < 0 || m_dragIndex >= List->Count()) return;
    List->Move(m_dragIndex, Target);
    // The row moves along with the pointer, one step per event. Dragging row 2 over row 3 moves it
    // there, and the next step must start from 3.
    m_dragIndex = Target;
    List->SetItemIndex(Target);
}

void TSetupDialog::MoveUpClick() {
    TCheckListBox* List = ActiveList();
    const int K = List->ItemIndex();
    // Covers both no selection (-1) and the top row, which has nowhere to go.
    if (K <= 0) return;
    List->Move(K, K - 1);
    List->SetItemIndex(K - 1);
}

void TSetupDialog::MoveDownClick() {
    TCheckListBox* List = ActiveList();
    const int K = List->ItemIndex();
    // The last row cannot go further down: with 4 entries, K may be at most 2.
    if (K < 0 || K >= List->Count() - 1) return;
    List->Move(K, K + 1);
    List->SetItemIndex(K + 1);
}

void TSetupDialog::RemoveClick() {
    TCheckListBox* List = ActiveList();
    const int K = List->ItemIndex();
    if (K < 0) return;
    List->Delete(K);
    List->SetItemIndex(K > 0 ? K - 1 : 0);
    if (List != m_ui.pictureList || m_ui.pictureList->ItemIndex() < 0) return;
    const std::string Entry = m_ui.pictureList->Item(m_ui.pictureList->ItemIndex());
    // Called without a catch: a picture that cannot be read ends in the error report of the
    // button's click handler, after the row has been removed.
    if (Entry != m_ui.preview->FileName()) PreviewEntry(Entry);
}

void TSetupDialog::RemoveAllClick() {
    TCheckListBox* List = ActiveList();
    List->Clear();
    // Clearing the sound list leaves the picture preview as it is.
    if (List == m_ui.pictureList) m_ui.preview->SetFileName("");
}

void TSetupDialog::RemoveCheckedClick() {
    TCheckListBox* List = ActiveList();
    if (List->Count() > 0) {
        // Deleting row A moves the next row into its place, so A steps back and the ++A below
        // returns to the same index. With row 1 of 3 checked, A goes 1, 0, 1 and meets the former
        // row 2. The end test stands after the deletion: when a sole checked row goes, A and
        // Count() - 1 are both -1 and the loop stops.
        for (int A = 0;;) {
            if (List->Checked(A)) {
                const int Before = A > 0 ? A - 1 : 0;
                if (List == m_ui.pictureList)
                    PreviewEntry(m_ui.pictureList->Item(Before));
                List->Delete(A);
                List->SetItemIndex(Before);
                --A;
            }
            if (A == List->Count() - 1) break;
            ++A;
        }
    }
    if (m_ui.pictureList->Count() == 0) m_ui.preview->SetFileName("");
}

bool TSetupDialog::ExecuteInLastFolder(TOpenDialog& Dialog, const char* Key,
                                       QStandardPaths::StandardLocation FirstFolder) {
    // The folder the files were last chosen in; the first time, and when that folder is gone,
    // the user's own folder for such files (as the desktop names it), else the home folder.
    QString Folder = QFile::decodeName(QByteArray::fromStdString(LastFolder(Key)));
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        Folder = QStandardPaths::writableLocation(FirstFolder);
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) Folder = QDir::homePath();
    Dialog.setDirectory(Folder);
    // A cancelled dialog leaves the remembered folder unchanged.
    if (!executeFileDialog(Dialog)) return false;
    if (!Dialog.Files().empty()) {
        const std::filesystem::path Chosen(Dialog.Files().front());
        // The first chosen file decides: "/srv/kuvat/a.jpg" keeps "/srv/kuvat". A relative path is
        // not kept, as it would depend on the working directory of a later run.
        if (Chosen.is_absolute()) KeepLastFolder(Key, Chosen.parent_path().string());
    }
    return true;
}

void TSetupDialog::AddClick() {
    if (ActiveList() == m_ui.soundList) {
        if (!ExecuteInLastFolder(*m_ui.soundDialog, SoundsFolderKey, QStandardPaths::MusicLocation))
            return;
        const std::vector<std::string>& Files = m_ui.soundDialog->Files();
        // The files are added from last to first: a choice of a, b, c enters the list as c, b, a.
        // The pictures below are added the same way.
        for (auto File = Files.rbegin(); File != Files.rend(); ++File) m_ui.soundList->Add(*File);
        return;
    }
    if (!ExecuteInLastFolder(*m_ui.pictureDialog, PicturesFolderKey,
                             QStandardPaths::PicturesLocation))
        return;
    const std::vector<std::string>& Files = m_ui.pictureDialog->Files();
    for (auto File = Files.rbegin(); File != Files.rend(); ++File) m_ui.pictureList->Add(*File);
    m_ui.pictureList->setFocus();
    // The files are in the list by now, so an unreadable first picture, whose exception goes to
    // the error report, does not lose the others.
    if (m_ui.pictureList->Count() > 0) PreviewEntry(m_ui.pictureList->Item(0));
    m_ui.pictureList->SetItemIndex(0);
}

void TSetupDialog::AddFolderClick() {
    // The button is disabled while the sound list shows; this test keeps folders out of that list
    // if the handler is called in another way.
    if (ActiveList() != m_ui.pictureList) return;
    const std::string Folder = chooseFolder();
    // An empty path means the user cancelled.
    if (Folder.empty()) return;
    // At the end like the files the open dialog adds, and shown at once: the preview shows the
    // folder's first picture.
    m_ui.pictureList->Add(Folder);
    m_ui.pictureList->setFocus();
    m_ui.pictureList->SetItemIndex(m_ui.pictureList->Count() - 1);
    ShowPreview(Folder);
}

void TSetupDialog::ShuffleClick() {
    if (m_ui.pictureList->ItemIndex() < 0) return;
    m_ui.pictureList->setFocus();
    // Each text travels with its check mark, so after the shuffle the marks still belong to the
    // same pictures.
    std::vector<TCheckedEntry> Shuffled;
    for (int i = 0; i < m_ui.pictureList->Count(); ++i)
        Shuffled.push_back({m_ui.pictureList->Item(i), m_ui.pictureList->Checked(i)});
    ShuffleList(Shuffled);
    m_ui.pictureList->Clear();
    for (size_t i = 0; i < Shuffled.size(); ++i) {
        m_ui.pictureList->Add(Shuffled[i].text);
        m_ui.pictureList->SetChecked(int(i), Shuffled[i].checked);
    }
    m_ui.pictureList->SetItemIndex(0);
}

void TSetupDialog::ListSwitchClick() {
    // Only the sound list is shown or hidden; its hidden state is what ActiveList reads. The lines
    // below must follow, because they ask for the new state.
    m_ui.soundList->setVisible(m_ui.soundList->isHidden());
    // The caption names the list the next click brings up, not the one showing.
    m_ui.listSwitchButton->setText(m_ui.soundList->isHidden() ? QStringLiteral("Musiikkilista")
                                                              : QStringLiteral("Kuvalista"));
    // Shuffling and adding folders work on the picture list alone.
    m_ui.shuffleButton->setEnabled(m_ui.soundList->isHidden());
    m_ui.addFolderButton->setEnabled(m_ui.soundList->isHidden());
}

void TSetupDialog::BackgroundColorClick() {
    m_ui.colorDialog->setCurrentColor(QtColor(uint32_t(m_settings.backgroundColor)));
    // A cancelled dialog keeps the old colour. An accepted one goes into m_settings at once, as no
    // control holds it; test runs get it with their copy and OK saves it.
    if (executeColorDialog(*m_ui.colorDialog))
        m_settings.backgroundColor = ColorValue(m_ui.colorDialog->currentColor());
}

void TSetupDialog::HintsBoxClick() {
    m_settings.hints = !m_settings.hints;
    for (QWidget* Control :
         {static_cast<QWidget*>(m_ui.resolutionGroup), static_cast<QWidget*>(m_ui.pictureList),
          static_cast<QWidget*>(m_ui.soundList), static_cast<QWidget*>(m_ui.addFolderButton),
          static_cast<QWidget*>(m_ui.allMonitorsBox)})
        m_ui.hints->SetShowHint(Control, m_settings.hints);
}

// A run or a save does not depend on this flag: CopyRunSettings reads the box again and overwrites
// it. The same holds for the single-picture flag below.
void TSetupDialog::ShuffleBoxClick() {
    m_settings.shuffle = !m_settings.shuffle;
}

void TSetupDialog::SinglePictureBoxClick() {
    m_settings.singlePicture = !m_settings.singlePicture;
}

void TSetupDialog::CurrentResolutionBoxClick() {
    m_settings.changeResolution = !m_ui.currentResolutionBox->isChecked();
    m_ui.resolutionGroup->setEnabled(m_settings.changeResolution);
}

void TSetupDialog::IntervalSliderChange() {
    m_ui.intervalValueLabel->setText(QString::number(m_ui.intervalSlider->value()) +
                                     QStringLiteral(" sek."));
}

// Reads the run's choices from the controls into the given settings: a copy for a test run,
// m_settings itself for OK. What has no control, such as the background colour, is left alone.
void TSetupDialog::CopyRunSettings(TSaverSettings& Settings) const {
    Settings.shuffle = m_ui.shuffleBox->isChecked();
    Settings.singlePicture = m_ui.singlePictureBox->isChecked();
    Settings.allMonitors = m_ui.allMonitorsBox->isChecked();
    Settings.changeResolution = !m_ui.currentResolutionBox->isChecked();
    Settings.intervalSeconds = m_ui.intervalSlider->value();
    // The button's text is the setting itself, such as "800x600". With no button checked, the
    // resolution keeps its former value.
    for (QRadioButton* Radio : {m_ui.size640x480, m_ui.size800x600, m_ui.size1024x768,
                                m_ui.size1152x864, m_ui.size1280x960, m_ui.size1280x1024})
        if (Radio->isChecked()) Settings.resolution = Radio->text().toStdString();
}

void TSetupDialog::TestRunClick() {
    // The run gets a copy: what it changes never reaches the settings OK saves.
    TTestRun Run{m_settings, {}, Entries(*m_ui.soundList), m_ui.backgroundSoundBox->isChecked()};
    CopyRunSettings(Run.settings);
    // The pictures go to the run with their check marks, the sounds as plain texts.
    for (int i = 0; i < m_ui.pictureList->Count(); ++i)
        Run.pictures.push_back({m_ui.pictureList->Item(i), m_ui.pictureList->Checked(i)});
    showTestRun(Run);
    // The test window had the focus; the dialog takes it back once the run is over.
    activateWindow();
    setFocus();
}

void TSetupDialog::RunTestWindow(const TTestRun& Run) {
    // The window lives on the stack, so it must not be used after ShowModal returns; that happens
    // when it is hidden or closed.
    TSaverWindow Window(Run, m_showState);
    ShowModal(Window);
}

// Everything is saved before the dialog closes. If a write fails, the exception skips Close, the
// click handler reports it and the dialog stays open for another try; files already written stay
// written.
void TSetupDialog::OkClick() {
    m_settings.hints = m_ui.hintsBox->isChecked();
    m_settings.backgroundSound = m_ui.backgroundSoundBox->isChecked();
    CopyRunSettings(m_settings);
    // The same box also gave changeResolution its opposite value in CopyRunSettings. This one is
    // what the next start sets the box from.
    m_settings.keepCurrentResolution = m_ui.currentResolutionBox->isChecked();
    SaveSettings(m_settings);
    const std::string Directory = ConfigDirectory();
    SaveListFile(Directory + PictureListFileName, Entries(*m_ui.pictureList));
    SaveListFile(Directory + SoundListFileName, Entries(*m_ui.soundList));
    Close();
}

// The lists and settings on disk stay as they were, since OkClick alone writes them. The folders
// remembered by the file dialogs have already been kept.
void TSetupDialog::CancelClick() {
    Close();
}

void TSetupDialog::HelpClick() {
    if (m_help) m_help->ShowModal();
}

void TSetupDialog::Close() {
    // close() calls closeEvent before it returns, so the flag needs to be set only around the
    // call. Resetting it makes closeEvent refuse later requests again.
    m_closing = true;
    close();
    m_closing = false;
}

bool TSetupDialog::event(QEvent* Event) {
    if (Event->type() == QEvent::WindowActivate) ShowSettingsOnFirstActivation();
    return QWidget::event(Event);
}

void TSetupDialog::showEvent(QShowEvent* Event) {
    // The zero timer runs its function from the event loop, after the showing is done. If an
    // activation event comes first, the timer's call finds the flag cleared and does nothing.
    QWidget::showEvent(Event);
    // The dialog is active once shown, whether or not the X server hands it the focus.
    QTimer::singleShot(0, this, [this] { ShowSettingsOnFirstActivation(); });
}

void TSetupDialog::closeEvent(QCloseEvent* Event) {
    // Only OK and Peruuta close the dialog; a close request of the window manager is refused.
    if (m_closing)
        Event->accept();
    else
        Event->ignore();
}
