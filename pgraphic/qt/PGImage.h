#pragma once

// The image view: a widget that loads one picture file by name and shows it fitted into
// itself over its own colour. On screens of 8 bits per pixel or fewer it shows a
// colour-reduced display copy (TPGDisplayCopy), prepared on a worker thread of its own.

#include "PGDisplayCopy.h"
#include "PGFit.h"
#include "PGraphic.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Whether Path has a file-name part (something after its last "/"): only such a name is read.
bool HasFileNamePart(const std::string& Path);

class TPGImage : public QWidget {
    Q_OBJECT

public:
    explicit TPGImage(QWidget* Parent = nullptr);
    ~TPGImage() override;

    // Assigning stops any display work, frees the picture shown and, unless the file-name part
    // of Value is empty, loads Value synchronously with ReadWarningAction, its boxes shown
    // through WarningBox while the load waits. A failed load is raised to the assigner and
    // leaves the view empty, FileName reading "".
    const std::string& FileName() const { return m_fileName; }
    void SetFileName(const std::string& Value);
    // The warnings the load of the picture shown met, in order, when SetFileName loaded it;
    // empty for a picture that came otherwise.
    const std::vector<TPGWarning>& Warnings() const { return m_warnings; }

    // Shows Picture, read from the file Name elsewhere, as if SetFileName(Name) had loaded it;
    // an empty Picture only empties the view. Views may share one picture. Shown: the full size
    // the picture is placed by when it was loaded reduced (TPGShownSize; 0 x 0: its own size).
    void SetPicture(const std::string& Name, std::shared_ptr<TPixelGraphic> Picture,
                    TPGShownSize Shown = {});
    // The size the picture is placed by (its full size when it was loaded reduced).
    TPGShownSize ShownSize() const;

    // Shows the picture that Source shows, as SetPicture(Source.FileName(),
    // Source.SharedPicture()) would. Where Source has drawn it at the size this view draws it
    // at, that drawing comes along and the picture is not drawn again.
    void TakePictureFrom(const TPGImage& Source);

    // The picture shown, or nullptr.
    const TPixelGraphic* Picture() const { return m_picture.get(); }
    const std::shared_ptr<TPixelGraphic>& SharedPicture() const { return m_picture; }

    bool Center() const { return m_center; }
    void SetCenter(bool Value);
    TStretch Stretch() const { return m_stretch; }
    void SetStretch(TStretch Value);
    // The view's colour, 0x00BBGGRR: everything the picture does not cover.
    TColor Color() const { return m_color; }
    void SetColor(TColor Value);

    TPGWarningAction ReadWarningAction() const { return m_readWarningAction; }
    void SetReadWarningAction(TPGWarningAction Value) { m_readWarningAction = Value; }
    // What shows the boxes of ReadWarningAction; without one, see PGWarningOutcome.
    const TPGWarningBoxHandler& WarningBox() const { return m_warningBox; }
    void SetWarningBox(TPGWarningBoxHandler Value) { m_warningBox = std::move(Value); }

    // While a display copy is prepared: a clock in the middle of the picture's place, and
    // four more in its corners when that place is at least 101 x 101.
    bool ProgressClock() const { return m_progressClock; }
    void SetProgressClock(bool Value) { m_progressClock = Value; }
    bool CornerClocks() const { return m_cornerClocks; }
    void SetCornerClocks(bool Value) { m_cornerClocks = Value; }

    // Bits per pixel of the screen the view shows on; 0 (the default) takes the depth Qt gives
    // the primary screen (24 without one). Whoever knows the platform's depth sets it.
    int ScreenDepth() const;
    void SetScreenDepth(int Depth);

    // How the display copy is made.
    const TPGDisplayCopyOptions& DisplayCopyOptions() const { return m_displayCopy.Options(); }
    void SetDisplayCopyOptions(const TPGDisplayCopyOptions& Value);

    // How SetFileName loads: as shown (turned by the photo's orientation, converted to sRGB by
    // its colour profile; on by default, a view being for showing), and fitted (brought down at
    // the load to the size the view shows it at now, for views whose size is settled before
    // their pictures come, such as the saver's frames; off by default).
    bool LoadAsShown() const { return m_loadAsShown; }
    void SetLoadAsShown(bool Value) { m_loadAsShown = Value; }
    bool LoadFitted() const { return m_loadFitted; }
    void SetLoadFitted(bool Value) { m_loadFitted = Value; }
    // The load options SetFileName shows a picture with, for loads made elsewhere for this view.
    TPGShowOptions ShowOptions() const;

    // Where the picture goes in the view now.
    TPGFitRect PictureRect() const;
    // Whether the picture must be shown through a display copy on this screen.
    bool NeedsDisplayCopy() const;
    // The display copy in use, or nullptr; and whether one is being prepared.
    const TPixelGraphic* DisplayCopy() const { return m_displayCopy.Copy(); }
    bool DisplayCopyPending() const { return m_displayCopy.Pending(); }

signals:
    // A display copy was taken into use.
    void DisplayCopyReady();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void RequestRebuild();
    void AcceptDisplayCopy(bool Made);
    void PaintPlaceholder(class QPainter& Painter, const TPGFitRect& R);
    const TPixelGraphic* Shown();
    QSize CopyFrameSize() const;

    std::string m_fileName;
    std::shared_ptr<TPixelGraphic> m_picture;
    TPGShownSize m_shownSize;
    std::vector<TPGWarning> m_warnings;
    QSize m_laidOutSize;

    bool m_center = true;
    TStretch m_stretch = sShrinkKAR;
    TColor m_color = 0;
    TPGWarningAction m_readWarningAction = pgwaOKCancelBox;
    TPGWarningBoxHandler m_warningBox;
    bool m_progressClock = true;
    bool m_cornerClocks = false;
    int m_screenDepth = 0;
    bool m_loadAsShown = true;
    bool m_loadFitted = false;

    TPGDisplayCopy m_displayCopy;

    // The picture as last drawn at its fitted size, redrawn when either changes.
    QImage m_drawn;
    bool m_drawnValid = false;
};
