#pragma once

#include "../PGraphic.h"

#include <exception>

// Raises OnProgressStart at once and OnProgressEnd once however the decode ends: after the
// last row, after an abort, or while a failure unwinds (a failing handler then gives way to
// the failure already on its way).
class TReaderProgress {
public:
    TReaderProgress(TPixelGraphic& Graphic, TObject* Sender) : FGraphic(Graphic), FSender(Sender) {
        if (FGraphic.OnProgressStart) FGraphic.OnProgressStart(FSender);
    }
    ~TReaderProgress() noexcept(false) {
        if (!FGraphic.OnProgressEnd) return;
        if (std::uncaught_exceptions()) {
            try {
                FGraphic.OnProgressEnd(FSender);
            } catch (...) {
            }
        } else {
            FGraphic.OnProgressEnd(FSender);
        }
    }
    TReaderProgress(const TReaderProgress&) = delete;
    TReaderProgress& operator=(const TReaderProgress&) = delete;

    // Reports row Step of Max; true when the handler asks to stop.
    bool Aborted(int32_t Step, int32_t Max) {
        bool Abort = false;
        if (FGraphic.OnProgress) FGraphic.OnProgress(FSender, Step, Max, Abort);
        return Abort;
    }

private:
    TPixelGraphic& FGraphic;
    TObject* FSender;
};
