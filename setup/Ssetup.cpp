/*
 * Builds the setup window and moves data between the disk, the settings globals and the controls.
 * The constructor makes the controls and fills both lists through FormCreate; the settings wait
 * for the first activation, in FormActivate. The list handlers ask ActiveList which of the two
 * stacked lists they serve, and the picture list also drives the preview in kuva. CopyRunSettings
 * brings control states into the globals for a test run and for OK, while okbuttonClick does the
 * saving. The window accepts a close only while FClosing is set, so closing goes through Close.
 */
#include "setup/Ssetup.h"

#include "PGImage.h"
#include "PGOpenDialog.h"
#include "platform/MessageBox.h"
#include "settings/Globals.h"
#include "settings/ListFile.h"
#include "settings/RunState.h"
#include "settings/SysUtils.h"
#include "setup/CaptionBar.h"
#include "setup/CheckList.h"
#include "setup/Fonts.h"
#include "setup/Hints.h"
#include "setup/aboutp.h"
#include "slideshow/Unit1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

// A row of whichever list is showing: set by listaMouseDown, then kept on the moving entry by
// listaDragOver. Switching lists does not reset it.
int32_t DragIndex = 0;

namespace {

constexpr int KeyDelete = Qt::Key_Delete;

const char ListaHint[] = "Poisto : Delete tai Poista-nappi\r\nSiirto   : Hiiri - vasen alhaalla "
                         "tai nuoli-napit\r\nRuksattuja kuvia ei näytetä kokeillessa";
const char Lista2Hint[] = "Poisto : Delete tai Poista-nappi\r\nSiirto   : Hiiri - vasen alhaalla "
                          "tai nuoli-napit\r\nEnsimmäinen soitetaan";
// Pairs of caption and patterns, split by bars. A new picture type needs its pattern in the first,
// combined pair as well as a pair of its own.
const char PictureFilter[] =
    "Kuvatiedostot|*.bmp; *.dib; *.jif; *.jpeg; *.jpg; *.pbm; *.pcx; *.pgm; *.png; *.ppm; "
    "*.rle; *.tga; *.tif; *.tiff|BMP|*.bmp|DIB|*.dib|JIF - JPEG|*.jif|JPEG - JPEG|*.jpeg|JPG - "
    "JPEG|*.jpg|PBM|*.pbm|PCX|*.pcx|PGM|*.pgm|PNG|*.png|PPM|*.ppm|RLE |*.rle|TGA|*.tga|TIF|*."
    "tif|TIFF|*.tiff|Kaikki tiedostot|*.*";
const char PictureTitle[] =
    "Valitse kuvat (ctrl alhaalla voit valita monta, shift + ens.+viim. monta peräkkäistä)";

// The captions hold letters such as ä, which take two bytes in UTF-8 and would come out as two
// characters if read as Latin-1.
QString Text(const char* Utf8) {
    return QString::fromUtf8(Utf8);
}

// Red sits in the lowest byte, not the highest: DialogColor, 0x00FFFBF0, gives red 240, green 251
// and blue 255.
QColor QtColor(uint32_t C) {
    return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF));
}

// The inverse of QtColor, with alpha dropped and the top byte left zero: 240, 251, 255 becomes
// 16776176 again.
int32_t ColorValue(const QColor& C) {
    return int32_t(uint32_t(C.red()) | uint32_t(C.green()) << 8 | uint32_t(C.blue()) << 16);
}

// Copies the texts in row order and leaves the checks out, so the list files written by
// okbuttonClick carry no checks.
TStringList Entries(const TCheckListBox& List) {
    TStringList Result;
    for (int i = 0; i < List.Count(); ++i) Result.push_back(List.Item(i));
    return Result;
}

// Runs a top-level widget modally: returns when it has been hidden or closed.
void ShowModal(QWidget& Window) {
    class TWatcher : public QObject {
    public:
        explicit TWatcher(QEventLoop& Loop) : FLoop(Loop) {}
        bool eventFilter(QObject*, QEvent* Event) override {
            // A hide counts as well as a close, so the loop ends whichever way the window goes
            // away. Returning false lets the window still handle the event itself.
            if (Event->type() == QEvent::Hide || Event->type() == QEvent::Close) FLoop.quit();
            return false;
        }

    private:
        QEventLoop& FLoop;
    };
    QEventLoop Loop;
    TWatcher Watcher(Loop);
    Window.installEventFilter(&Watcher);
    Window.setWindowModality(Qt::ApplicationModal);
    Window.show();
    // If the window was hidden again during show(), the quit came before the loop ran and would
    // have no effect; exec() would then wait for an event that has already passed.
    if (Window.isVisible()) Loop.exec();
    Window.removeEventFilter(&Watcher);
}

// Clears TestRun however the test run ends.
struct TTestRunScope {
    TTestRunScope() { TestRun = true; }
    ~TTestRunScope() { TestRun = false; }
    // A copy's destructor would clear TestRun while the test run is still going on.
    TTestRunScope(const TTestRunScope&) = delete;
    TTestRunScope& operator=(const TTestRunScope&) = delete;
};

} // namespace

std::string BadPictureMessage(const std::string& Entry) {
    return "Kuva " + Entry + " on viallinen tai\rväärää tyyppiä. Poista se listalta";
}

// The control pointers have no initial values, so each must be assigned before a handler that uses
// it can run. Signals are therefore connected with care for order, and FormCreate, which fills the
// lists, comes last.
TSetup::TSetup(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("Setup"));
    QWidget* Client =
        MakeCaptionedWindow(this, QStringLiteral("Tuikelo 1.0"), ClientWidth, ClientHeight);
    QPalette Colors = Client->palette();
    Colors.setColor(QPalette::Window, QtColor(DialogColor));
    Colors.setColor(QPalette::WindowText, Qt::black);
    Client->setPalette(Colors);
    Client->setAutoFillBackground(true);
    setFont(DialogFont(12));

    const auto Place = [](QWidget* Control, const char* Name, int Left, int Top, int Width,
                          int Height) {
        Control->setObjectName(QString::fromLatin1(Name));
        Control->setGeometry(Left, Top, Width, Height);
    };
    const auto MakeButton = [&](const char* Name, const char* Caption, int Left, int Top, int Width,
                                void (TSetup::*Handler)()) {
        auto* Button = new QPushButton(Text(Caption), Client);
        Place(Button, Name, Left, Top, Width, 21);
        Button->setAutoDefault(false);
        connect(Button, &QPushButton::clicked, this, Handler);
        return Button;
    };
    // The first state is set before the caller connects anything. Boxes without a handler, such as
    // cbteema, are simply read when a test run starts or OK is pressed.
    const auto MakeCheckBox = [&](const char* Name, const char* Caption, int Left, int Top,
                                  int Width, bool Checked) {
        auto* Box = new QCheckBox(Text(Caption), Client);
        Place(Box, Name, Left, Top, Width, 17);
        Box->setChecked(Checked);
        return Box;
    };

    HintLista = new THints(this);

    lista = new TCheckListBox(Client);
    lista2 = new TCheckListBox(Client);
    // Both lists take the same rectangle. lista stays in place throughout, and lista2, made later
    // and so stacked above it, covers it when shown.
    Place(lista, "lista", 8, 3, 353, 225);
    Place(lista2, "lista2", 8, 3, 353, 225);
    lista2->hide();
    // The lists share their handlers, which is why those begin by finding out which list is
    // showing.
    for (TCheckListBox* List : {lista, lista2}) {
        QPalette ListColors = List->palette();
        ListColors.setColor(QPalette::Base, QtColor(DialogColor));
        List->setPalette(ListColors);
        List->OnClick = [this] { listaClick(); };
        List->OnKeyUp = [this](int Key) { listaxKeyUp(Key); };
        List->OnMouseDown = [this](Qt::MouseButton B, QPoint P) { listaMouseDown(B, P); };
        List->OnDragOver = [this](QPoint P) { listaDragOver(P); };
    }
    HintLista->SetHint(lista, Text(ListaHint));
    HintLista->SetHint(lista2, Text(Lista2Hint));

    auto* Panel = new QWidget(Client);
    Place(Panel, "Panel1", 392, 5, 227, 230);
    kuva = new TPGImage(Panel);
    kuva->setObjectName(QStringLiteral("kuva"));
    kuva->setGeometry(0, 0, 227, 230);
    kuva->SetCenter(true);
    kuva->SetStretch(sShrinkKAR);
    kuva->SetColor(DialogColor);
    kuva->SetReadWarningAction(pgwaOKCancelBox);
    kuva->SetProgressClock(true);

    SpinUp = new QToolButton(Client);
    SpinDown = new QToolButton(Client);
    Place(SpinUp, "SpinUp", 366, 112, 20, 10);
    Place(SpinDown, "SpinDown", 366, 122, 20, 10);
    SpinUp->setArrowType(Qt::UpArrow);
    SpinDown->setArrowType(Qt::DownArrow);
    connect(SpinUp, &QToolButton::clicked, this, &TSetup::SpinButtonTopClick);
    connect(SpinDown, &QToolButton::clicked, this, &TSetup::SpinButtonBottomClick);

    valmus = MakeButton("valmus", "Musiikkilista", 251, 240, 110, &TSetup::valmusClick);
    cbnykyres = MakeCheckBox("cbnykyres", "Nykyinen resoluutio", 6, 243, 131, true);
    connect(cbnykyres, &QCheckBox::clicked, this, &TSetup::cbnykyresClick);

    resbox = new QGroupBox(QStringLiteral("RESOLUUTIO"), Client);
    Place(resbox, "resbox", 8, 272, 113, 137);
    // Agrees with cbnykyres starting out checked: a size can be picked only while that box is off.
    resbox->setEnabled(false);
    HintLista->SetHint(resbox, Text("Resoluution väliaikainen vaihto."));
    // These captions are also the stored values: resoluutio is set from a button's text and
    // compared with it, so changing a caption breaks the match with settings already saved.
    const char* const Sizes[] = {"640x480",  "800x600",  "1024x768",
                                 "1152x864", "1280x960", "1280x1024"};
    QRadioButton** const Radios[] = {&b1, &b2, &b3, &b4, &b5, &b6};
    for (int i = 0; i < 6; ++i) {
        *Radios[i] = new QRadioButton(Text(Sizes[i]), resbox);
        // Positions are relative to resbox, with 16 pixels a row: i = 2 gives top 24 + 32 = 56.
        // The name passed here is replaced on the next line, by b3 in that case.
        Place(*Radios[i], "b1", 5, 24 + 16 * i, 100, 17);
        (*Radios[i])->setObjectName(QStringLiteral("b%1").arg(i + 1));
    }

    poista = MakeButton("poista", "Poista", 221, 272, 80, &TSetup::poistaClick);
    poistaRas = MakeButton("poistaRas", "Poista ruksatut", 317, 272, 102, &TSetup::poistaRasClick);
    poistaKaikki =
        MakeButton("poistaKaikki", "Poista kaikki", 435, 272, 80, &TSetup::poistaKaikkiClick);
    lisaa = MakeButton("lisaa", "Lisää", 531, 272, 80, &TSetup::lisaaClick);
    cbteema = MakeCheckBox("cbteema", "Musiikki", 142, 275, 67, true);
    cbarvotaan = MakeCheckBox("cbarvotaan", "Arvotaan aina uusi järjestys", 142, 298, 179, false);
    connect(cbarvotaan, &QCheckBox::clicked, this, &TSetup::cbarvotaanClick);
    cbyksikuva = MakeCheckBox("cbyksikuva", "Yksi kuva kerrallaan", 142, 320, 179, false);
    connect(cbyksikuva, &QCheckBox::clicked, this, &TSetup::cbyksikuvaClick);
    arvo = MakeButton("arvo", "Arvo järjestys", 339, 304, 80, &TSetup::arvoClick);
    taustav = MakeButton("taustav", "Taustaväri", 435, 304, 80, &TSetup::taustavClick);
    ohje = MakeButton("ohje", "Ohje", 531, 304, 80, &TSetup::ohjeClick);

    Label1 = new QLabel(Text("Vaihto-\nväli"), Client);
    Place(Label1, "Label1", 128, 347, 38, 30);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    liuku = new QSlider(Qt::Horizontal, Client);
    Place(liuku, "liuku", 176, 352, 390, 33);
    liuku->setRange(1, 60);
    liuku->setValue(5);
    liuku->setPageStep(1);
    liuku->setSingleStep(1);
    liuku->setTickInterval(1);
    liuku->setTickPosition(QSlider::TicksBelow);
    // Connected after the range and value are set, since both can change the value and liukuChange
    // writes to aikalb, which is not made until below.
    connect(liuku, &QSlider::valueChanged, this, &TSetup::liukuChange);

    aikalb = new QLabel(Client);
    Place(aikalb, "aikalb", 579, 360, 46, 15);

    cbOhjekupla = MakeCheckBox("cbOhjekupla", "Ohjekupla", 141, 392, 92, true);
    connect(cbOhjekupla, &QCheckBox::clicked, this, &TSetup::cbOhjekuplaClick);
    peruuta = MakeButton("peruuta", "Peruuta", 341, 392, 80, &TSetup::peruutaClick);
    kokeile = MakeButton("kokeile", "Kokeile", 436, 392, 80, &TSetup::kokeileClick);
    okbutton = MakeButton("okbutton", "OK", 531, 392, 80, &TSetup::okbuttonClick);

    musdi = new TOpenDialog(this);
    musdi->setObjectName(QStringLiteral("musdi"));
    musdi->SetDefaultExt(QStringLiteral("wav"));
    musdi->SetFilter(QStringLiteral("wav|*.wav"));

    listadi = new TPGOpenDialog(this);
    listadi->setObjectName(QStringLiteral("listadi"));
    listadi->SetTitle(Text(PictureTitle));
    listadi->SetFilter(Text(PictureFilter));

    coldi = new QColorDialog(this);
    coldi->setObjectName(QStringLiteral("coldi"));
    // Our own dialog: its custom colours are always shown beside the basic ones.
    coldi->setOption(QColorDialog::DontUseNativeDialog);

    // The hooks are called without a check, so a replacement must be callable; an empty
    // std::function would throw.
    ExecuteFileDialog = [](TOpenDialog& Dialog) { return Dialog.Execute(); };
    ExecuteColorDialog = [](QColorDialog& Dialog) { return Dialog.exec() == QDialog::Accepted; };
    ShowTestRun = [this] { RunTestWindow(); };

    // As with any form, an error escaping the creation handler is reported and the dialog
    // goes on with what was done.
    try {
        FormCreate();
    } catch (const std::exception& E) {
        ShowErrorReport(QString::fromUtf8(E.what()));
    }
}

TSetup::~TSetup() = default;

TCheckListBox* TSetup::ActiveList() const {
    // Asks for the list's own hidden state, which does not depend on whether the dialog itself is
    // on screen.
    return lista2->isHidden() ? lista : lista2;
}

// Meant to run once, from the constructor: it adds to the lists without clearing them, so a second
// call would double the entries. A missing file leaves its list empty.
void TSetup::FormCreate() {
    // Set before any file is read, so that the first activation still does its work if loading a
    // list raises.
    FirstActivation = true;
    const std::string Directory = WindowsDirectory();
    const std::pair<const char*, TCheckListBox*> Files[] = {{PictureListFileName, lista},
                                                            {SoundListFileName, lista2}};
    for (const auto& [Name, List] : Files) {
        if (!FileExists(Directory + Name)) continue;
        for (const std::string& Entry : LoadListFile(Directory + Name)) List->Add(Entry);
        if (List->Count() > 0) List->SetItemIndex(0);
    }
}

// A picture that cannot be shown ends in a message here and the caller goes on. Handlers that call
// kuva->SetFileName directly let the failure escape instead.
void TSetup::ShowPreview(const std::string& Entry) {
    try {
        kuva->SetFileName(Entry);
    } catch (const std::exception&) {
        ShowMessage(QString::fromUtf8(BadPictureMessage(Entry)));
    }
}

// Reached both from window activation and from the timer in showEvent; whichever comes first does
// the work and the other returns at once.
void TSetup::FormActivate() {
    if (!FirstActivation) return;
    // Cleared before the preview, because a failure message there can take the activation away and
    // give it back, which calls this method again.
    FirstActivation = false;
    if (lista->Count() > 0) ShowPreview(lista->Item(0));

    HintLista->SetHintPause(10);
    const bool HaveSettings = FileExists(WindowsDirectory() + IniFileName);
    if (HaveSettings) LoadSettings();
    liuku->setValue(nopeus);
    // Written here as well as in liukuChange, since the slider signals nothing when nopeus equals
    // the value it already has, 5 from the constructor.
    aikalb->setText(QString::number(nopeus) + QStringLiteral(" sek."));
    if (!HaveSettings) {
        // "Nykyinen resoluutio" and the sizes keep their first states.
        b2->setChecked(true);
        cbOhjekupla->setChecked(true);
        cbteema->setChecked(true);
        cbarvotaan->setChecked(false);
        cbyksikuva->setChecked(false);
        return;
    }
    cbnykyres->setChecked(nykyresb);
    // setChecked does not emit clicked, so cbnykyresClick has not run and the group must be set by
    // hand.
    resbox->setEnabled(!nykyresb);
    cbOhjekupla->setChecked(ohjekupla);
    cbteema->setChecked(teema);
    cbarvotaan->setChecked(arvotaan);
    cbyksikuva->setChecked(yksikuva);
    HintLista->SetShowHint(resbox, ohjekupla);
    HintLista->SetShowHint(lista, ohjekupla);
    // Exactly the box whose text is resoluutio, or none.
    for (QRadioButton* Radio : {b1, b2, b3, b4, b5, b6}) {
        // An exclusive radio button that is checked refuses to be unchecked directly, so
        // exclusiveness is lifted for the change. With "800x600" just b2 ends up checked; with an
        // unlisted text none does.
        Radio->setAutoExclusive(false);
        Radio->setChecked(Radio->text().toStdString() == resoluutio);
        Radio->setAutoExclusive(true);
    }
}

// Also called on key releases, so moving through the list with the arrow keys updates the preview.
// The comparison avoids loading a picture again when the selection has not moved.
void TSetup::listaClick() {
    if (ActiveList() != lista || lista->ItemIndex() < 0) return;
    const std::string Entry = lista->Item(lista->ItemIndex());
    if (kuva->FileName() != Entry) ShowPreview(Entry);
}

void TSetup::listaxKeyUp(int Key) {
    if (ActiveList() == lista2) {
        if (lista2->ItemIndex() >= 0 && Key == KeyDelete) {
            const int K = lista2->ItemIndex();
            lista2->Delete(K);
            // The selection goes to the row above: deleting row 3 selects row 2. Deleting row 0
            // selects the new row 0.
            lista2->SetItemIndex(K > 0 ? K - 1 : 0);
        }
        return;
    }
    if (lista->ItemIndex() < 0) return;
    listaClick();
    if (Key != KeyDelete) return;
    const int K = lista->ItemIndex();
    lista->Delete(K);
    lista->SetItemIndex(K > 0 ? K - 1 : 0);
    // No message of our own here: a failure goes to the error report.
    if (lista->ItemIndex() >= 0) kuva->SetFileName(lista->Item(lista->ItemIndex()));
}

// Takes the selected row, not the one ItemAtPos found, so the list must have moved its selection
// to the pressed row before it calls this.
void TSetup::listaMouseDown(Qt::MouseButton Button, QPoint Point) {
    TCheckListBox* List = ActiveList();
    if (Button == Qt::LeftButton && List->ItemAtPos(Point) >= 0) DragIndex = List->ItemIndex();
}

void TSetup::listaDragOver(QPoint Point) {
    TCheckListBox* List = ActiveList();
    const int Target = List->ItemAtPos(Point);
    // DragIndex may come from the other, longer list, hence the check against this list's count.
    if (Target < 0 || DragIndex < 0 || DragIndex >= List->Count()) return;
    List->Move(DragIndex, Target);
    // Entries move while the mouse is still down, so the index must follow. Dragging row 1 over
    // rows 2 and 3 makes the moves 1 to 2 and 2 to 3; with the old index the second would pick up
    // another entry.
    DragIndex = Target;
    List->SetItemIndex(Target);
}

void TSetup::SpinButtonTopClick() {
    TCheckListBox* List = ActiveList();
    const int K = List->ItemIndex();
    // Covers both no selection and the top row, which has nowhere to go.
    if (K <= 0) return;
    List->Move(K, K - 1);
    List->SetItemIndex(K - 1);
}

void TSetup::SpinButtonBottomClick() {
    TCheckListBox* List = ActiveList();
    const int K = List->ItemIndex();
    if (K < 0 || K >= List->Count() - 1) return;
    List->Move(K, K + 1);
    // The selection stays with the moved entry, so repeated clicks carry it further down.
    List->SetItemIndex(K + 1);
}

void TSetup::poistaClick() {
    TCheckListBox* List = ActiveList();
    const int K = List->ItemIndex();
    if (K < 0) return;
    List->Delete(K);
    List->SetItemIndex(K > 0 ? K - 1 : 0);
    if (List != lista || lista->ItemIndex() < 0) return;
    const std::string Entry = lista->Item(lista->ItemIndex());
    if (Entry != kuva->FileName()) kuva->SetFileName(Entry);
}

void TSetup::poistaKaikkiClick() {
    TCheckListBox* List = ActiveList();
    List->Clear();
    if (List == lista) kuva->SetFileName("");
}

// Removes the checked rows in one pass with an index that steps back after each deletion. With
// rows 0 and 1 of three checked, A goes 0, -1, 0, -1, 0 and stops on the remaining row.
void TSetup::poistaRasClick() {
    TCheckListBox* List = ActiveList();
    if (List->Count() > 0) {
        for (int A = 0;;) {
            if (List->Checked(A)) {
                const int Before = A > 0 ? A - 1 : 0;
                if (List == lista) kuva->SetFileName(lista->Item(Before));
                List->Delete(A);
                List->SetItemIndex(Before);
                // The next entry has slid into row A, so without the step back it would be
                // skipped.
                --A;
            }
            // The test comes before the increment so that it also ends the loop when the last row
            // has gone: deleting a sole entry leaves A at -1 and Count() - 1 at -1.
            if (A == List->Count() - 1) break;
            ++A;
        }
    }
    if (lista->Count() == 0) kuva->SetFileName("");
}

void TSetup::lisaaClick() {
    if (ActiveList() == lista2) {
        if (!ExecuteFileDialog(*musdi)) return;
        const std::vector<std::string>& Files = musdi->Files();
        // Added from last to first: files a, b, c from the dialog are added as c, b, a. The
        // picture branch does the same.
        for (auto File = Files.rbegin(); File != Files.rend(); ++File) lista2->Add(*File);
        return;
    }
    if (!ExecuteFileDialog(*listadi)) return;
    const std::vector<std::string>& Files = listadi->Files();
    for (auto File = Files.rbegin(); File != Files.rend(); ++File) lista->Add(*File);
    lista->setFocus();
    // Previews the top row, which is also the one selected next, and not necessarily a file just
    // added.
    if (lista->Count() > 0) kuva->SetFileName(lista->Item(0));
    lista->SetItemIndex(0);
}

// Needs a selected picture, and works on lista whichever list is showing; valmusClick disables the
// button while the sounds are shown.
void TSetup::arvoClick() {
    if (lista->ItemIndex() < 0) return;
    lista->setFocus();
    // Text and check travel together, so a checked picture is still checked at its new place.
    std::vector<TCheckedEntry> Shuffled;
    for (int i = 0; i < lista->Count(); ++i)
        Shuffled.push_back({lista->Item(i), lista->Checked(i)});
    ShuffleList(Shuffled);
    lista->Clear();
    for (size_t i = 0; i < Shuffled.size(); ++i) {
        lista->Add(Shuffled[i].Text);
        // Relies on Add appending: entry i must have landed in row i.
        lista->SetChecked(int(i), Shuffled[i].Checked);
    }
    lista->SetItemIndex(0);
}

// The caption names the list the next click brings up, not the one on view.
void TSetup::valmusClick() {
    lista2->setVisible(lista2->isHidden());
    valmus->setText(lista2->isHidden() ? QStringLiteral("Musiikkilista")
                                       : QStringLiteral("Kuvalista"));
    arvo->setEnabled(lista2->isHidden());
}

void TSetup::taustavClick() {
    coldi->setCurrentColor(QtColor(uint32_t(taustavari)));
    // A cancelled dialog leaves taustavari as it was.
    if (ExecuteColorDialog(*coldi)) taustavari = ColorValue(coldi->currentColor());
}

void TSetup::cbOhjekuplaClick() {
    // Flips the global without reading the box, so the two must agree before the click.
    // okbuttonClick reads the box itself before saving.
    ohjekupla = !ohjekupla;
    for (QWidget* Control : {static_cast<QWidget*>(resbox), static_cast<QWidget*>(lista),
                             static_cast<QWidget*>(lista2)})
        HintLista->SetShowHint(Control, ohjekupla);
}

void TSetup::cbarvotaanClick() {
    arvotaan = !arvotaan;
}

void TSetup::cbyksikuvaClick() {
    yksikuva = !yksikuva;
}

void TSetup::cbnykyresClick() {
    resomuutos = !cbnykyres->isChecked();
    resbox->setEnabled(resomuutos);
}

// Updates the label alone; nopeus takes the slider's value in CopyRunSettings.
void TSetup::liukuChange() {
    aikalb->setText(QString::number(liuku->value()) + QStringLiteral(" sek."));
}

// Holds what a test run and OK have in common. teema, ohjekupla and nykyresb are left to
// okbuttonClick, and a test run gets its music choice through TTestRunLists.
void TSetup::CopyRunSettings() {
    arvotaan = cbarvotaan->isChecked();
    yksikuva = cbyksikuva->isChecked();
    resomuutos = !cbnykyres->isChecked();
    nopeus = liuku->value();
    // With no size checked, resoluutio keeps its value, so a loaded text that matches no button is
    // not lost.
    for (QRadioButton* Radio : {b1, b2, b3, b4, b5, b6})
        if (Radio->isChecked()) resoluutio = Radio->text().toStdString();
}

// Changes the globals without saving them. TestRun stays set until the dialog has asked for
// activation and focus back, and is cleared even if the run raises.
void TSetup::kokeileClick() {
    CopyRunSettings();
    {
        const TTestRunScope Scope;
        ShowTestRun();
        activateWindow();
        setFocus();
    }
}

void TSetup::RunTestWindow() {
    // Declared before Form, which is given its address, so that the lists outlive the window using
    // them.
    TTestRunLists Lists;
    for (int i = 0; i < lista->Count(); ++i)
        Lists.Pictures.push_back({lista->Item(i), lista->Checked(i)});
    // The sounds go along without their checks, unlike the pictures above.
    Lists.Sounds = Entries(*lista2);
    Lists.Musiikki = cbteema->isChecked();
    TForm1 Form(nullptr, &Lists);
    Form.FirstActivation = true;
    ShowModal(Form);
}

// The globals must all be up to date before SaveSettings. If a save raises, Close is not reached
// and the dialog stays open.
void TSetup::okbuttonClick() {
    ohjekupla = cbOhjekupla->isChecked();
    teema = cbteema->isChecked();
    CopyRunSettings();
    nykyresb = cbnykyres->isChecked();
    SaveSettings();
    const std::string Directory = WindowsDirectory();
    SaveListFile(Directory + PictureListFileName, Entries(*lista));
    SaveListFile(Directory + SoundListFileName, Entries(*lista2));
    Close();
}

void TSetup::peruutaClick() {
    Close();
}

void TSetup::ohjeClick() {
    // Without a window from SetHelpWindow the button does nothing.
    if (FHelp) FHelp->ShowModal();
}

// close() delivers closeEvent before it returns, so the flag needs to be set just around the call;
// afterwards outside close requests are refused again.
void TSetup::Close() {
    FClosing = true;
    close();
    FClosing = false;
}

bool TSetup::event(QEvent* Event) {
    if (Event->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(Event);
}

void TSetup::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // The dialog is active once shown, whether or not the X server hands it the focus.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TSetup::closeEvent(QCloseEvent* Event) {
    // Only OK and Peruuta close the dialog; a close request of the window manager is refused.
    if (FClosing)
        Event->accept();
    else
        Event->ignore();
}
