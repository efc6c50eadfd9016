#pragma once

// Pictures read from their files for the saver's frames, away from the interface thread: the
// picture that the next tick brings into the centre is decoded while the interval runs.

#include "PGDecode.h"
#include "PGWarning.h"
#include "PGraphic.h"

#include <QObject>

#include <cstdint>
#include <exception>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

// A picture read from its file: the picture, or the error that ended the load, and the warnings
// met on the way, their boxes not yet shown.
struct TDecodedPicture {
    std::string fileName;
    std::shared_ptr<TPixelGraphic> picture; // null when the load failed
    TPGShownSize shownSize;                 // the size it is placed by (TPGImage::SetPicture)
    std::vector<TPGWarning> warnings;
    std::exception_ptr error;
};

// Reads FileName on the calling thread, going on past every warning and noting it. A stop
// requested through Stop ends the load early.
// Show: how the picture is to be shown (the frame's TPGImage::ShowOptions).
TDecodedPicture DecodePicture(const std::string& FileName, std::stop_token Stop = {},
                              const TPGShowOptions& Show = {});

// Decodes one picture at a time on a thread of its own and tells the interface thread when it
// is done.
class TDecodeAhead : public QObject {
    Q_OBJECT

public:
    ~TDecodeAhead() override;

    // Starts on FileName, shown as Show asks, dropping any earlier picture and stopping any
    // earlier work. Only the picture as shown is kept (reduced to its frame when Show says so).
    void Start(const std::string& FileName, const TPGShowOptions& Show = {});
    // Drops the picture and stops the work.
    void Cancel();

    // Whether the picture started is FileName (decoded or not yet).
    bool Holds(const std::string& FileName) const { return m_started && FileName == m_fileName; }
    // Whether a picture is started and Done has not yet come for it.
    bool Busy() const { return m_started && !m_done; }
    // The picture started, waiting for the thread when it is still at work.
    TDecodedPicture Take();

signals:
    // The picture started is decoded (on the interface thread).
    void Done();

private:
    std::jthread m_worker;
    std::shared_ptr<TDecodedPicture> m_result; // written by the worker before it ends
    std::string m_fileName;
    bool m_started = false;
    bool m_done = false;
    uint64_t m_generation = 0; // tells the notices of dropped work apart
};
