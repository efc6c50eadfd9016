/*
 * Prepares a reduced or scaled copy of a picture and announces it by signal. Shown decides whether
 * the copy at hand still fits and otherwise calls Start, which sets up the target on the calling
 * thread and has a work function fill it, on m_worker or at once. A worker reports through queued
 * calls to AcceptProgress and AcceptCopy and does not write the members itself. Such calls carry
 * the m_generation they were started under, and Stop raises that number to void late ones.
 */
#include "PGDisplayCopy.h"

#include "PGCopy.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

namespace {

// Counts steps of 50 ms since the first call, so 120 ms gives 2; the worker posts progress at most
// once per step.
int64_t ProgressTick() {
    using namespace std::chrono;
    static const steady_clock::time_point Start = steady_clock::now();
    return duration_cast<milliseconds>(steady_clock::now() - Start).count() / 50;
}

// A picture of Width x Height, or of 1 x 1 when that cannot be had.
void SetSizeOrOnePixel(TPixelGraphic& Picture, int Width, int Height, TPGBitCount BitCount) {
    try {
        Picture.SetSize(std::max(Width, 1), std::max(Height, 1), BitCount);
    } catch (const std::exception&) {
        Picture.SetSize(1, 1, BitCount);
    }
}

} // namespace

TPGDisplayCopy::~TPGDisplayCopy() {
    Stop();
}

bool TPGDisplayCopy::SetOptions(const TPGDisplayCopyOptions& Value) {
    if (m_options == Value) return false;
    m_options = Value;
    RequestRebuild();
    return true;
}

bool TPGDisplayCopy::Needed(const TPixelGraphic& Picture, QSize FrameSize, int Depth) const {
    if (Picture.Empty()) return false;
    const int P = Picture.BitsPerPixel();
    const bool Scaled = m_options.reduction.stretchMode != smFast &&
                        FrameSize != QSize(Picture.Width(), Picture.Height());
    // A stretch mode other than smFast asks for a copy at any depth. Otherwise depth counts only
    // up to 8: a 24-bit picture needs a copy at 8, not at 16.
    if ((Depth < P && Depth <= 8) || Scaled) return true;
    // With reduceOnLoad the picture may already be the copy that took its place, so palettes are
    // compared only while a rebuild is requested.
    if (P <= 8 && Depth <= 8 && (!m_options.reduceOnLoad || m_rebuildRequested)) {
        if (Depth == 4) return Picture.PaletteIdent() != pSys16;
        if (Depth == 8)
            return m_options.palette8BitSys8BitGraphic != pSource &&
                   m_options.palette8BitSys8BitGraphic != Picture.PaletteIdent();
    }
    return false;
}

void TPGDisplayCopy::RequestRebuild() {
    m_rebuildRequested = true;
    m_failed = false;
}

// Waits for the worker, which sees the request at its next progress step. Calls it had queued
// before the join may still arrive later, hence the new generation.
void TPGDisplayCopy::Stop() {
    if (m_worker.joinable()) {
        m_worker.request_stop();
        m_worker.join();
    }
    m_worker = std::jthread();
    ++m_generation; // whatever a stopped worker has posted is dropped
    m_pending = false;
}

void TPGDisplayCopy::Clear() {
    Stop();
    m_copy.reset();
    RequestRebuild();
}

const TPixelGraphic* TPGDisplayCopy::Shown(const std::shared_ptr<TPixelGraphic>& Picture,
                                           QSize FrameSize, int Depth) {
    // A failure holds until RequestRebuild, so repainting does not start the same failing work
    // again and again.
    if (m_failed) return Picture.get();
    try {
        // A copy made by smFast keeps the picture's size and serves every frame size; so does
        // one that took the picture's place.
        const bool SizeChanged = m_options.reduction.stretchMode != smFast &&
                                 !m_options.reduceOnLoad && m_frameSize != FrameSize;
        const bool Current = !m_rebuildRequested && !SizeChanged;
        // A pending copy for the same size counts as current; otherwise a repaint would stop the
        // worker and begin anew.
        if (!(m_copy && Current) && !(m_pending && Current)) Start(Picture, FrameSize, Depth);
    } catch (const std::exception&) {
        // A copy that cannot be prepared leaves the view drawing what it has.
        return m_copy ? m_copy.get() : Picture.get();
    }
    return m_pending ? nullptr : m_copy.get();
}

void TPGDisplayCopy::Start(const std::shared_ptr<TPixelGraphic>& Picture, QSize FrameSize,
                           int Depth) {
    Stop();
    // After a mere size change the old copy stays, and Shown falls back on it if the preparation
    // below throws.
    if (m_rebuildRequested) m_copy.reset();
    m_rebuildRequested = false;

    const TPGReductionOptions& Reduction = m_options.reduction;
    const bool Scaled =
        Reduction.stretchMode != smFast && FrameSize != QSize(Picture->Width(), Picture->Height());

    std::shared_ptr<TPixelGraphic> Intermediate;
    if (m_options.allow24BitStretch && Scaled && Depth == 8 &&
        m_options.palette8BitSys24BitGraphic == pOptimized252Sys16) {
        Intermediate = std::make_shared<TPixelGraphic>();
        SetSizeOrOnePixel(*Intermediate, FrameSize.width(), FrameSize.height(), pgbc24);
    }
    // The palette choice below looks at this source: with an Intermediate it is 24-bit, so the
    // palette is fitted to the scaled pixels.
    const TPixelGraphic& Source = Intermediate ? *Intermediate : *Picture;

    auto Copy = std::make_shared<TPixelGraphic>();
    bool Fitted = false;
    const int Width = Reduction.stretchMode != smFast ? FrameSize.width() : Picture->Width();
    const int Height = Reduction.stretchMode != smFast ? FrameSize.height() : Picture->Height();
    if (Depth <= 7) {
        SetSizeOrOnePixel(*Copy, Width, Height, pgbc4);
        Copy->SetPaletteIdent(pSys16);
    } else if (Depth > 8) {
        SetSizeOrOnePixel(*Copy, Width, Height, pgbc24);
    } else {
        SetSizeOrOnePixel(*Copy, Width, Height, pgbc8);
        if (Source.BitCount() == pgbc24) {
            if (m_options.palette8BitSys24BitGraphic == pOptimized252Sys16)
                Fitted = true;
            else
                Copy->SetPaletteIdent(m_options.palette8BitSys24BitGraphic);
        } else if (m_options.palette8BitSys8BitGraphic <= pSpecial252) {
            Copy->SetPaletteIdent(m_options.palette8BitSys8BitGraphic);
        } else if (m_options.palette8BitSys8BitGraphic == pOptimized252Sys16) {
            // Fitting has to read the pixels, so it is left to the work function.
            Fitted = true;
        } else {
            Copy->CopyPalette(Source);
        }
    }
    Copy->SetRGBWeighting(m_options.rgbWeighting);
    // Set only after the allocations above: had one thrown, the next Shown would still see a
    // changed size and try again.
    m_frameSize = FrameSize;

    const uint64_t Generation = m_generation;
    const bool Threaded = m_options.useThread;
    QPointer<TPGDisplayCopy> Self(this);
    // Everything is captured by value: the shared pointers keep the pixels alive if the view drops
    // its picture, and later option changes do not reach a running job.
    auto Work = [Self, Generation, Picture, Intermediate, Copy, Fitted, Threaded,
                 Reduction](std::stop_token Stop) {
        int LastPercent = -1;
        int64_t LastTick = -1;
        TPGProgressHandlers Progress;
        Progress.step = [&](TNotifier*, int32_t Step, int32_t Max, bool& Abort) {
            // Widened to 64 bits because Step * 100 leaves the 32-bit range from about 21.5
            // million; 30 of 120 gives 25.
            const int Percent = Max == 0 ? 100 : static_cast<int>(int64_t(Step) * 100 / Max);
            const int64_t Tick = ProgressTick();
            if (Threaded && Percent != LastPercent && Tick != LastTick) {
                LastPercent = Percent;
                LastTick = Tick;
                QMetaObject::invokeMethod(
                    Self.data(),
                    [Self, Generation, Percent] {
                        if (Self) Self->AcceptProgress(Generation, Percent);
                    },
                    Qt::QueuedConnection);
            }
            if (Stop.stop_requested()) Abort = true;
        };
        std::shared_ptr<TPixelGraphic> Result;
        try {
            if (Intermediate) CopyPicture(*Intermediate, *Picture, Reduction, Progress);
            const TPixelGraphic& Source = Intermediate ? *Intermediate : *Picture;
            if (Fitted) BuildOptimizedPalette(*Copy, Source, 252, true, Progress);
            if (Fitted && Source.BitCount() == pgbc8 && Source.Width() == Copy->Width() &&
                Source.Height() == Copy->Height())
                MapPaletteIndicesFrom(*Copy, Source);
            else
                CopyPicture(*Copy, Source, Reduction, Progress);
            // A stopped run may leave Copy partly filled, so it is not handed on.
            if (!Stop.stop_requested()) Result = Copy;
        } catch (...) {
            // The view goes on drawing what it has.
        }
        if (Stop.stop_requested()) return;
        if (Threaded) {
            QMetaObject::invokeMethod(
                Self.data(),
                [Self, Generation, Result] {
                    if (Self) Self->AcceptCopy(Generation, Result);
                },
                Qt::QueuedConnection);
        } else if (Self) {
            Self->AcceptCopy(Generation, Result);
        }
    };
    // Must precede the work: without a thread AcceptCopy runs inside Work and would drop the
    // result if nothing were pending.
    m_pending = true;
    m_percent = 0;
    if (Threaded)
        m_worker = std::jthread(Work);
    else
        Work(std::stop_token());
}

void TPGDisplayCopy::AcceptProgress(uint64_t Generation, int Percent) {
    if (Generation != m_generation || !m_pending) return;
    m_percent = Percent;
    emit Progressed();
}

void TPGDisplayCopy::AcceptCopy(uint64_t Generation, std::shared_ptr<TPixelGraphic> Copy) {
    if (Generation != m_generation || !m_pending) return;
    if (m_worker.joinable()) m_worker.join(); // it has posted its last word
    m_pending = false;
    const bool Made = Copy != nullptr;
    if (Made)
        m_copy = std::move(Copy);
    else
        m_failed = true;
    // Emitted last, since a receiver may call TakeCopy or read Pending at once.
    emit Finished(Made);
}
