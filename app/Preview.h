#pragma once
// The preview mode: the logo, centred on black, drawn into the display settings' small window
// (an X11 window of another client, named by the second argument) until that window is hidden
// or gone. RunPreview itself is declared with the other modes in app/Modes.h.

#include <chrono>

// A window that is not visible when the preview starts is waited for this long at most.
inline constexpr std::chrono::milliseconds PreviewWaitLimit{5000};

// Where things go for a window of WindowWidth x WindowHeight pixels: the buffers are one
// pixel wider and higher than the window, and the logo's top-left corner is at (logoLeft, logoTop),
// which is negative when the logo is larger than the window.
struct TPreviewPlace {
    int width, height;     // of the buffers
    int logoLeft, logoTop; // the logo's top-left corner
};
constexpr TPreviewPlace PreviewPlace(int WindowWidth, int WindowHeight, int LogoWidth,
                                     int LogoHeight) {
    const int W = WindowWidth + 1, H = WindowHeight + 1;
    return {W, H, W / 2 - LogoWidth / 2, H / 2 - LogoHeight / 2};
}
