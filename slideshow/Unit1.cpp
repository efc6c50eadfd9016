/*
 * Runs the slideshow window from creation to teardown. Construction makes the frames and a stopped
 * timer, then applies the settings, switches the display size if asked and fills the play list.
 * The first activation starts the timer and captures the mouse; each timeout goes to the play
 * list, which reaches back through the host methods to stop the timer, show a message or start a
 * sound. Keys other than Pause, clicks and large enough mouse moves lead to TryClose, which may
 * ask for a password before closing. Closing undoes the activation, while the display size is put
 * back only on destruction.
 */
#include "slideshow/Unit1.h"

#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/UserSettings.h"
#include "settings/Globals.h"
#include "settings/RunState.h"
#include "settings/SysUtils.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

int32_t IgnoreMoves = 0;
bool ShowRunning = true;

std::array<QRect, 5> FrameLayout(int W, int H, bool SinglePicture) {
    if (SinglePicture) return {QRect(0, 0, W, H), QRect(), QRect(), QRect(), QRect()};
    const int CentreWidth = W / 3;
    const int CentreLeft = (W - CentreWidth) / 2;
    const int RightLeft = CentreLeft + CentreWidth;
    // The right column takes what the integer divisions leave over, so the columns always fill the
    // width: 1024 gives 341 + 341 + 342.
    const int RightWidth = W - RightLeft;
    const int Half = H / 2;
    return {QRect(CentreLeft, (H - H) / 2, CentreWidth, H), QRect(0, 0, CentreLeft, Half),
            QRect(RightLeft, 0, RightWidth, Half), QRect(0, Half, CentreLeft, Half),
            QRect(RightLeft, Half, RightWidth, Half)};
}

namespace {

// The sizes "resoluutio" may name, in the order they are compared.
struct TNamedResolution {
    const char* Name;
    TDisplayResolution Mode;
};
constexpr TNamedResolution NamedResolutions[] = {
    {"640x480", dr640x480},   {"800x600", dr800x600},   {"1024x768", dr1024x768},
    {"1152x864", dr1152x864}, {"1280x960", dr1280x960}, {"1280x1024", dr1280x1024},
};

// Reads red from the lowest byte and drops the top one: 0x00FF8000 becomes red 0, green 128, blue
// 255.
QColor QtColor(int32_t C) {
    const auto U = static_cast<uint32_t>(C);
    return QColor(U & 0xFF, (U >> 8) & 0xFF, (U >> 16) & 0xFF);
}

} // namespace

TForm1::TForm1(QWidget* Parent, const TTestRunLists* TestLists)
    : QWidget(Parent), FPlayList(FFrames[0], FFrames[1], FFrames[2], FFrames[3], FFrames[4], *this),
      strh(FPlayList.strh), strh2(FPlayList.strh2) {
    MakeSaverWindow(this);
    // Holds because paintEvent fills the whole window, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves only while a button is held down.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    Timer1x = new QTimer(this);
    connect(Timer1x, &QTimer::timeout, this, &TForm1::Timer1xTimer);

    // Frames are made in the order of their names; all of them leave the mouse to the window.
    const auto MakeFrame = [this](TPGWarningAction Warnings, bool Clock, bool CornerClocks) {
        auto* Frame = new TPGImage(this);
        Frame->SetCenter(true);
        Frame->SetStretch(sShrinkKAR);
        Frame->SetReadWarningAction(Warnings);
        Frame->SetProgressClock(Clock);
        Frame->SetCornerClocks(CornerClocks);
        Frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        return Frame;
    };
    keskikuva = MakeFrame(pgwaOKCancelBox, true, true);
    kuva2 = MakeFrame(pgwaRaise, false, false);
    kuva3 = MakeFrame(pgwaRaise, true, false);
    kuva4 = MakeFrame(pgwaRaise, false, false);
    kuva5 = MakeFrame(pgwaRaise, false, false);
    const std::array<TPGImage*, 5> Images{keskikuva, kuva2, kuva3, kuva4, kuva5};
    // Must come before FormCreate sets up the play list: the play list was built on these frames
    // while Image was still null, and TImageFrame dereferences it unchecked.
    for (size_t i = 0; i < Images.size(); ++i) FFrames[i].Image = Images[i];

    FProviderDirectory = ModuleDirectory();
    // Taken before FormCreate can switch the mode, since FormDestroy compares against it.
    FCreationSize = Desktop2.CurrentSize();
    FScreenSize = FCreationSize;
    CoverScreen(this, FScreenSize);

    // As with any form, an error escaping the creation handler is reported and the window
    // goes on with what was done.
    try {
        FormCreate(TestLists);
    } catch (const std::exception& E) {
        ShowErrorReport(QString::fromUtf8(E.what()));
    }
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::FormCreate(const TTestRunLists* TestLists) {
    Randomize();
    FirstActivation = true;
    if (!TestRun && FileExists(WindowsDirectory() + IniFileName)) LoadSettings();
    // The interval is an unsigned 32-bit count of milliseconds (a negative nopeus gives a
    // very long one); beyond the 24.8 days a Qt timer can wait it is as good as never.
    const uint32_t Interval = static_cast<uint32_t>(nopeus) * 1000u;
    // A nopeus of 5 gives 5000 ms; -1 wraps to 4294966296 and is cut to 2147483647.
    Timer1x->setInterval(static_cast<int>(std::min<uint32_t>(Interval, INT32_MAX)));
    FColor = QtColor(taustavari);
    for (TPGImage* Frame : {keskikuva, kuva2, kuva3, kuva4, kuva5})
        Frame->SetColor(static_cast<TColor>(taustavari));
    update();

    // Has to be read before the switch below, or the old mode would be lost.
    SavedMode = Desktop2.GetMode();
    if (resomuutos) {
        // A resoluutio that matches no name leaves the display as it is.
        for (const TNamedResolution& R : NamedResolutions)
            if (resoluutio == R.Name) {
                Desktop1.SetMode(R.Mode);
                break;
            }
    }

    if (TestRun) {
        if (TestLists)
            FPlayList.SetUpTestRun(TestLists->Pictures, TestLists->Sounds, TestLists->Musiikki);
    } else {
        FPlayList.SetUpRealRun();
    }
    // The size is read afresh because the mode may just have changed.
    LayoutFrames(Desktop2.CurrentSize());
}

void TForm1::LayoutFrames(QSize Screen) {
    // The play list gets this size through ScreenWidth and ScreenHeight.
    FScreenSize = Screen;
    CoverScreen(this, Screen);
    const std::array<QRect, 5> Places = FrameLayout(Screen.width(), Screen.height(), yksikuva);
    const std::array<TPGImage*, 5> Frames{keskikuva, kuva2, kuva3, kuva4, kuva5};
    for (size_t i = 0; i < Frames.size(); ++i) {
        if (yksikuva && i > 0)
            Frames[i]->hide();
        else
            Frames[i]->setGeometry(Places[i]);
    }
}

void TForm1::SetTimerEnabled(bool Enabled) {
    // Keeps what was asked for even when an interval of 0 leaves the timer stopped, so that the
    // Pause key toggles the request and not the timer's actual state.
    FTimerEnabled = Enabled;
    // A timer of interval 0 never fires.
    if (Enabled && Timer1x->interval() > 0)
        Timer1x->start();
    else
        Timer1x->stop();
}

void TForm1::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    RaiseAboveOthers(this);
    activateWindow();
    // The window is active once shown, whether or not the X server hands it the focus.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

bool TForm1::event(QEvent* Event) {
    if (Event->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(Event);
}

void TForm1::closeEvent(QCloseEvent* Event) {
    FormClose();
    Event->accept();
}

void TForm1::keyPressEvent(QKeyEvent* Event) {
    FormKeyDown(Event->key());
}

void TForm1::mousePressEvent(QMouseEvent*) {
    FormMouseDown();
}

void TForm1::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    FormMouseMove(P.x(), P.y());
}

void TForm1::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.fillRect(rect(), FColor);
}

void TForm1::FormActivate() {
    // Both the deferred call from showEvent and a WindowActivate event arrive here; whichever is
    // first does the work, and later ones change nothing.
    if (!FirstActivation) return;
    FirstActivation = false;
    // -1 in both means that no pointer position has been seen yet.
    LastMouseX = -1;
    LastMouseY = -1;
    SetTimerEnabled(true);
    RaiseAboveOthers(this);
    SetScreenSaverRunning(true, this);
    ShowCursor(false);
    SetCapture(this);
}

void TForm1::FormMouseMove(int X, int Y) {
    if (IgnoreMoves > 0) {
        --IgnoreMoves;
        return;
    }
    // The first move only sets the reference point, so the pointer's starting place cannot end the
    // show.
    if (LastMouseX == -1 && LastMouseY == -1) {
        LastMouseX = X;
        LastMouseY = Y;
        return;
    }
    // Both axes must differ by 3 or more. From a reference of (100, 100), a move to (110, 102)
    // does nothing and one to (103, 103) closes. Smaller moves leave the reference alone, so slow
    // drift adds up.
    if (std::abs(X - LastMouseX) >= 3 && std::abs(Y - LastMouseY) >= 3) {
        LastMouseX = X;
        LastMouseY = Y;
        TryClose();
    }
}

void TForm1::FormMouseDown() {
    TryClose();
}

// Pause works by nesting: the first press waits in a local event loop, and the second press is
// delivered inside that loop, quits it and lets the first call return.
void TForm1::FormKeyDown(int Key) {
    if (Key != Qt::Key_Pause) {
        TryClose();
        return;
    }
    ShowRunning = !ShowRunning;
    SetTimerEnabled(!FTimerEnabled);
    if (ShowRunning) {
        if (FPauseLoop) FPauseLoop->quit();
        return;
    }
    // Paused: everything else is still handled until the next Pause or the window's close.
    QEventLoop Loop;
    FPauseLoop = &Loop;
    Loop.exec();
    // The loop is a local, so the pointer must not outlive this call; Paused and FormClose test
    // it.
    FPauseLoop = nullptr;
}

void TForm1::TryClose() {
    if (SaverMode != smRun || TestRun) {
        close();
        return;
    }
    // Set before the prompt, so that the next five move events do not call TryClose again.
    IgnoreMoves = 5;
    const std::optional<TStoredValue> Store = ReadScreenSaveUsePassword();
    if (!Store) {
        close();
        return;
    }
    ShowCursor(true);
    bool CloseNow = true;
    if (Store->Kind == TStoredValue::Integer && Store->Value != 0) {
        using TVerifyScreenSavePwd = bool (*)(unsigned long);
        const TModule Provider(FProviderDirectory + "/" + PasswordProviderName);
        if (const auto Verify = Provider.Function<TVerifyScreenSavePwd>("VerifyScreenSavePwd"))
            CloseNow = Verify(static_cast<unsigned long>(winId()));
    }
    ShowCursor(false);
    if (CloseNow) close();
}

void TForm1::FormClose() {
    SetScreenSaverRunning(false, this);
    ReleaseCapture();
    ShowCursor(true);
    SetTimerEnabled(false);
    teema.Stop();
    if (TestRun) ResetPlayCounters();
    // Ends the wait of a paused FormKeyDown, which would otherwise go on after the window has
    // closed.
    if (FPauseLoop) FPauseLoop->quit();
}

void TForm1::FormDestroy() {
    // A size that is none of the six is set back exactly.
    if (SavedMode != drError)
        Desktop1.SetMode(SavedMode);
    else if (Desktop1.CurrentSize() != FCreationSize)
        Desktop1.SetSize(FCreationSize);
    // Repeated from FormClose because a window can be destroyed without ever getting a close
    // event.
    SetTimerEnabled(false);
    teema.Stop();
}

void TForm1::Timer1xTimer() {
    FPlayList.Timer1xTimer();
}

void TForm1::StopTimer() {
    SetTimerEnabled(false);
}

void TForm1::ShowMessage(const std::string& Text) {
    ::ShowMessage(QString::fromUtf8(Text));
}

void TForm1::StartSound(const std::string& Path) {
    teema.SetFileName(QString::fromUtf8(Path));
    teema.Play();
}
