/*
 * Reads a picture file into a TDecodedPicture, on the calling thread or on a worker that decodes
 * one picture ahead. Start drops earlier work and gives the new worker a shared hold on its
 * result; the worker then posts a notice that emits Done. Take joins the worker before it moves
 * the result out, so the result needs no lock.
 */
#include "slideshow/PictureDecoder.h"

#include "PGReaders.h"

#include <utility>

TDecodedPicture DecodePicture(const std::string& FileName, std::stop_token Stop,
                              const TPGShowOptions& Show) {
    TDecodedPicture Result;
    Result.fileName = FileName;
    auto Picture = std::make_shared<TPixelGraphic>();
    TPGLoadOptions Load;
    // The load goes on past every warning; the warnings meet the frame's action at its tick.
    Load.decode.warningAction = pgwaIgnore;
    Load.show = Show;
    if (Stop.stop_possible())
        Load.progress.step = [Stop](TNotifier*, int32_t, int32_t, bool& Abort) {
            if (Stop.stop_requested()) Abort = true;
        };
    try {
        ReadFromFile(*Picture, FileName, 0, Load, &Result.shownSize, &Result.warnings);
        Result.picture = std::move(Picture);
    } catch (...) {
        // Kept as a value, because an exception that left the worker's function would end the
        // program.
        Result.error = std::current_exception();
    }
    return Result;
}

TDecodeAhead::~TDecodeAhead() {
    Cancel();
}

void TDecodeAhead::Start(const std::string& FileName, const TPGShowOptions& Show) {
    Cancel();
    m_fileName = FileName;
    m_started = true;
    m_result = std::make_shared<TDecodedPicture>();
    const uint64_t Generation = m_generation;
    m_worker =
        std::jthread([this, Result = m_result, FileName, Show, Generation](std::stop_token Stop) {
            *Result = DecodePicture(FileName, Stop, Show);
            if (Stop.stop_requested()) return;
            QMetaObject::invokeMethod(
                this,
                [this, Generation] {
                    // A notice may still be queued when its work is dropped: the first Start
                    // captures 1, Take raises the count to 2, and the late notice returns here.
                    if (Generation != m_generation) return;
                    m_done = true;
                    emit Done();
                },
                Qt::QueuedConnection);
        });
}

void TDecodeAhead::Cancel() {
    // Asked before Take joins, so that the wait can end early.
    m_worker.request_stop();
    Take();
}

TDecodedPicture TDecodeAhead::Take() {
    if (m_worker.joinable()) m_worker.join();
    TDecodedPicture Result = m_result ? std::move(*m_result) : TDecodedPicture{};
    m_worker = std::jthread();
    ++m_generation;
    m_result.reset();
    m_fileName.clear();
    m_started = m_done = false;
    return Result;
}
