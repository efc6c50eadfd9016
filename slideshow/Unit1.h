#pragma once

// The saver window: the background colour, five picture frames that the play list rotates
// through, the display size and the looping sound while it runs, the Pause key, and the exit
// rules (any input, after the screen-saver password when the user has one).

#include "PGImage.h"
#include "platform/DisplayMode.h"
#include "platform/Wave.h"
#include "slideshow/PlayList.h"

#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QEventLoop;
class QTimer;

// What a test run from the setup dialog takes from it: the picture list with its check
// marks, the sound list and the "Musiikki" check box.
struct TTestRunLists {
    std::vector<TCheckedEntry> Pictures;
    TStringList Sounds;
    bool Musiikki = false;
};

// Mouse-move events still to be ignored after a password prompt.
extern int32_t IgnoreMoves;
// False while the show is paused.
extern bool ShowRunning;

// The frames' places on a W x H screen, in the order keskikuva, kuva2, kuva3, kuva4, kuva5;
// in single-picture mode only keskikuva is used and the others are hidden.
std::array<QRect, 5> FrameLayout(int W, int H, bool SinglePicture);

// A picture frame as the play list sees it.
class TImageFrame : public TPictureFrame {
public:
    TPGImage* Image = nullptr;
    std::string FileName() const override { return Image->FileName(); }
    void SetFileName(const std::string& Value) override { Image->SetFileName(Value); }
    int Width() const override { return Image->width(); }
    int Height() const override { return Image->height(); }
    void SetPosition(int Left, int Top) override { Image->move(Left, Top); }
};

class TForm1 : public QWidget, private TSlideshowHost {
    // Made first, so that strh and strh2 can name the play list's lists.
    std::array<TImageFrame, 5> FFrames;
    TPlayList FPlayList;

public:
    // A real run reads its settings and lists from the files; a test run (TestRun set) takes
    // the settings from memory and its lists from TestLists.
    explicit TForm1(QWidget* Parent = nullptr, const TTestRunLists* TestLists = nullptr);
    ~TForm1() override;

    TPGImage* keskikuva;
    TPGImage* kuva2;
    TPGImage* kuva3;
    TPGImage* kuva4;
    TPGImage* kuva5;
    QTimer* Timer1x;
    TStringList& strh;
    TStringList& strh2;
    TWave teema;
    TDesktop Desktop1;
    TDesktop Desktop2;

    bool FirstActivation = false;
    int32_t LastMouseX = -1;
    int32_t LastMouseY = -1;
    TDisplayResolution SavedMode = drError;

    // Where the password provider is looked for (the module directory unless set).
    void SetProviderDirectory(const std::string& Directory) { FProviderDirectory = Directory; }

    // Whether the show is paused in the Pause key's wait now.
    bool Paused() const { return FPauseLoop != nullptr; }

    // The screen size the frames were laid out for.
    QSize ScreenSize() const { return FScreenSize; }

    void FormCreate(const TTestRunLists* TestLists);
    void FormActivate();
    void FormClose();
    void FormDestroy();
    void FormKeyDown(int Key);
    void FormMouseDown();
    void FormMouseMove(int X, int Y);
    void Timer1xTimer();
    void TryClose();

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    // The slideshow's needs of its window.
    void StopTimer() override;
    void ShowMessage(const std::string& Text) override;
    void StartSound(const std::string& Path) override;
    int ScreenWidth() const override { return FScreenSize.width(); }
    int ScreenHeight() const override { return FScreenSize.height(); }

    void LayoutFrames(QSize Screen);
    void SetTimerEnabled(bool Enabled);

    QColor FColor;
    QSize FScreenSize;
    QSize FCreationSize;
    QEventLoop* FPauseLoop = nullptr;
    bool FTimerEnabled = false;
    std::string FProviderDirectory;
};
