#pragma once

// The image view's display copy: on a screen of 8 bits per pixel or fewer, the picture brought
// down to colours the screen has (and, by a stretch mode other than smFast, to the size it is
// shown at). It is prepared on a worker thread of its own and kept until the picture, its
// place, the screen or the options change.

#include "PGColorReduction.h"
#include "PGraphic.h"

#include <QObject>
#include <QSize>

#include <cstdint>
#include <memory>
#include <thread>

// How a display copy is made.
struct TPGDisplayCopyOptions {
    // Scaling and dithering. By smFast the copy keeps the picture's size and the drawing
    // scales it; any other mode makes the copy at the size it is shown at.
    TPGReductionOptions reduction{.stretchMode = smFast};
    // The palette of a copy for an 8-bit screen: of a 24-bit picture, of a palette picture.
    TPaletteIdent palette8BitSys24BitGraphic = pOptimized252Sys16;
    TPaletteIdent palette8BitSys8BitGraphic = pOptimized252Sys16;
    bool rgbWeighting = true;
    // On an 8-bit screen, a 24-bit picture shown at another size is first scaled in 24 bits
    // and then given its fitted palette.
    bool allow24BitStretch = false;
    // The copy, once made, takes the picture's place (TPGDisplayCopy::TakeCopy).
    bool reduceOnLoad = false;
    // Made on the worker thread; without it, at once when it is first asked for.
    bool useThread = true;

    bool operator==(const TPGDisplayCopyOptions&) const = default;
};

class TPGDisplayCopy : public QObject {
    Q_OBJECT

public:
    TPGDisplayCopy() = default;
    ~TPGDisplayCopy() override;

    const TPGDisplayCopyOptions& Options() const { return m_options; }
    // Returns whether the options changed; then the next copy is made anew.
    bool SetOptions(const TPGDisplayCopyOptions& Value);

    // Whether Picture, shown in a rectangle of FrameSize on a screen of Depth bits per pixel,
    // must be shown through a copy.
    bool Needed(const TPixelGraphic& Picture, QSize FrameSize, int Depth) const;

    // What to draw for Picture (which needs a copy): the copy when it is ready for FrameSize;
    // otherwise a copy is started and nullptr returned while it is prepared. Picture itself
    // when making the copy failed.
    const TPixelGraphic* Shown(const std::shared_ptr<TPixelGraphic>& Picture, QSize FrameSize,
                               int Depth);

    // The next copy is made anew (its picture's place or the screen changed); one that failed
    // is tried again.
    void RequestRebuild();
    // Stops the worker; whatever it has posted is dropped.
    void Stop();
    // Stops the worker and forgets the copy: for another picture.
    void Clear();

    // The copy in use, or nullptr; whether one is being prepared, and how far it has come.
    const TPixelGraphic* Copy() const { return m_copy.get(); }
    bool Pending() const { return m_pending; }
    int Percent() const { return m_percent; }

    // Hands the copy over (it leaves the display copy), for reduceOnLoad.
    std::shared_ptr<TPixelGraphic> TakeCopy() { return std::move(m_copy); }

signals:
    // The copy being prepared has come further (Percent).
    void Progressed();
    // The copy being prepared is finished: Made, it is the copy in use; otherwise making it
    // failed and the picture itself is shown.
    void Finished(bool Made);

private:
    void Start(const std::shared_ptr<TPixelGraphic>& Picture, QSize FrameSize, int Depth);
    void AcceptProgress(uint64_t Generation, int Percent);
    void AcceptCopy(uint64_t Generation, std::shared_ptr<TPixelGraphic> Copy);

    TPGDisplayCopyOptions m_options;
    std::shared_ptr<TPixelGraphic> m_copy;
    QSize m_frameSize; // the size the copy was made for
    bool m_rebuildRequested = true;
    bool m_failed = false;

    // The worker; a generation number tells the results of a stopped worker apart.
    std::jthread m_worker;
    uint64_t m_generation = 0;
    bool m_pending = false;
    int m_percent = 0;
};
