#pragma once

#include "../PGDecode.h"

#include <exception>

// The one progress bracket of every reader: raises the start event at once and the end event
// once however the decode ends: after the last row, after an abort, or while a failure unwinds
// (a failing handler then gives way to the failure already on its way).
class TReaderProgress {
public:
    explicit TReaderProgress(const TPGDecodeContext& Context)
        : m_progress(Context.progress), m_notifier(Context.notifier) {
        if (m_progress.start) m_progress.start(m_notifier);
    }
    ~TReaderProgress() noexcept(false) {
        if (!m_progress.end) return;
        if (std::uncaught_exceptions()) {
            try {
                m_progress.end(m_notifier);
            } catch (...) {
            }
        } else {
            m_progress.end(m_notifier);
        }
    }
    TReaderProgress(const TReaderProgress&) = delete;
    TReaderProgress& operator=(const TReaderProgress&) = delete;

    // Reports step Step of Max; true when the handler asks to stop.
    bool Aborted(int32_t Step, int32_t Max) const {
        return StepAborted(m_progress, m_notifier, Step, Max);
    }

    // The same outside a bracket.
    static bool StepAborted(const TPGProgressHandlers& Progress, TNotifier* Notifier, int32_t Step,
                            int32_t Max) {
        bool Abort = false;
        if (Progress.step) Progress.step(Notifier, Step, Max, Abort);
        return Abort;
    }

private:
    const TPGProgressHandlers& m_progress;
    TNotifier* m_notifier;
};
