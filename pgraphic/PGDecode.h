#pragma once

// What a reader gets for one decode: the stream, which picture of the file, the warning policy,
// the limits, the gamma and library settings, and the progress reporting; and what it hands back
// besides the picture: the warnings it met. The load pipeline builds one per load; a reader keeps
// nothing of it after the call.

#include "PGStream.h"
#include "PGWarning.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TNotifier;

// The gamma pictures are kept in unless a load is told otherwise.
constexpr long double DefaultGamma = 1.8L;

// How a load is asked to go; chosen by whoever loads (an image view, pgdump, a preview thread).
struct TPGDecodeOptions {
    TPGWarningAction warningAction = pgwaOKCancelBox;
    bool fastJPEGDecoding = false;
    // Shows the boxes warningAction asks for, on the thread that loads; none: see
    // PGWarningOutcome.
    TPGWarningBoxHandler warningBox;
};

// The settings a reader and the load pipeline consult; a load gets them as a value.
struct TPGLibrarySettings {
    long double defaultGamma = DefaultGamma;
    bool gammaCorrection = true;
    bool bmp16BitExpand = true;    // 16-bit bitmaps: a few bits spread over 0..255
    bool useFileBackground = true; // PNG transparency goes onto the file's bKGD colour
};

// Memory a reader's libraries may take beyond the picture's own pixel memory.
struct TPGLimits {
    int64_t ownMemory = int64_t(64) << 20;
    // libpng: the largest ancillary chunk it may allocate.
    uint32_t pngChunkMax = 8000000;
    // The warnings a load notes; the action still meets every later one, which is not noted
    // (a file can hold a warning for every few bytes).
    size_t warningsNoted = 1000;
};

// The progress events of a long piece of work (a load, a copy, a fitted palette): start at
// once, a step per row (or block), end once however the work ends. Notifier is what the
// handlers see as the notifier.
struct TPGProgressHandlers {
    std::function<void(TNotifier* Notifier)> start;
    std::function<void(TNotifier* Notifier, int32_t Step, int32_t Max, bool& Abort)> step;
    std::function<void(TNotifier* Notifier)> end;
};

// A load for showing the picture on a screen (the saver, the previews), not for the library's
// own use: the picture is turned by its orientation and converted to sRGB by its colour
// profile; with a frame, it is also brought down to the size the frame shows it at (the
// picture's rectangle in the frame by the shrinking fit rule, computed from the turned full
// size), decoded smaller where the reader can. The plain load (asShown false) does none of it.
struct TPGShowOptions {
    bool asShown = false;
    int32_t frameWidth = 0, frameHeight = 0; // 0 x 0: not reduced
};

// The full size of a picture loaded for showing, turned by its orientation: the size the fit
// rule places it by, whatever size it was reduced to.
struct TPGShownSize {
    int32_t width = 0, height = 0;
};

// Everything a load is given besides the data: how it goes, the settings and whom to tell of
// its progress.
struct TPGLoadOptions {
    TPGDecodeOptions decode;
    TPGLibrarySettings settings;
    TPGProgressHandlers progress;
    TPGShowOptions show;
};

// What a picture file holds, as GetInfo describes it without decoding the pixels.
struct TPGPictureInfo {
    std::string description; // the reader's; filled by GetStreamInfo and GetFileInfo
    std::string variant, detail;
    int32_t width = 0, height = 0;
    std::string colors;
    int32_t bitCount = 0;
    int32_t imageCount = 1;
};

// What a reader found besides the pixels, for a load that shows the picture (turned by its
// orientation, converted to sRGB by its profile, reduced to its frame). Filled only when the
// load asks for it (TPGDecodeContext::metadata is set); the plain load never looks at it.
struct TPGPictureMetadata {
    // The EXIF block as a TIFF structure (byte-order mark first, no "Exif\0\0" prefix).
    std::vector<uint8_t> exif;
    // The embedded ICC colour profile, as stored.
    std::vector<uint8_t> iccProfile;
    // The orientation the container states (1-8) where it is not in an EXIF block; 0: none.
    int32_t orientation = 0;
    // The decoder turned the pixels itself (HEIF's irot/imir, JPEG XL): not turned again.
    bool orientationApplied = false;
    // The size of the picture in the file; the decoded picture is smaller when the reader took
    // up the reduced-size request below.
    int32_t fullWidth = 0, fullHeight = 0;
};

struct TPGDecodeContext {
    explicit TPGDecodeContext(TStream& Stream, int32_t Index = 0) : stream(Stream), index(Index) {}

    TStream& stream;
    int32_t index; // the picture of the file, 0 = the first
    TPGDecodeOptions options;
    TPGLibrarySettings settings;
    TPGLimits limits;
    TPGProgressHandlers progress;
    TNotifier* notifier = nullptr; // the reader, unless the reader says otherwise

    // A load that shows the picture: where the reader notes what it found besides the pixels
    // (null for the plain load), and the frame it is shown in (0 x 0: shown at full size). A
    // reader that can decode smaller (JPEG's and WebP's scaled decoding) asks DecodeSizeFor
    // (PGShow.h), once it has noted the orientation, for the smallest size it may decode at, and
    // takes the smallest of its sizes that is at least that large in both directions.
    TPGPictureMetadata* metadata = nullptr;
    int32_t frameWidth = 0, frameHeight = 0;

    // The warnings met so far, in order, whatever the warning action made of them (the first
    // limits.warningsNoted of them).
    std::vector<TPGWarning> warnings;

    // The one warning path (PGWarning.h): notes the warning and applies this load's warning
    // action to it.
    TPGWarningOutcome Warn(const std::string& Caption, const std::string& Warning) {
        TPGWarning Met{Warning, Caption};
        if (warnings.size() < limits.warningsNoted) warnings.push_back(Met);
        return PGWarningOutcome(options.warningAction, options.warningBox, Met);
    }
};

// Context.Warn for the reader tagged Tag ("JPG"), boxes captioned Tag + " Warning", raising the
// reader's exception class E with Tag + ": " + text when loading must stop.
template <class E>
void PGReadWarning(TPGDecodeContext& Context, const std::string& Tag, const std::string& Warning) {
    switch (Context.Warn(Tag + " " + PGLangStr(pgtWarning), Warning)) {
    case pgwoGoOn:
        return;
    case pgwoCancelled:
        throw E(Tag + ": " + PGLangStr(pgtAborted));
    case pgwoRaise:
        throw E(Tag + ": " + Warning);
    }
}
