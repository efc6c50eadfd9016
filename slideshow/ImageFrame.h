#pragma once

// A picture frame of the saver window as the play list sees it: an image view, the warnings its
// picture met when it was read, and for the centre frame the pictures decoded ahead.

#include "PGImage.h"
#include "slideshow/PictureDecoder.h"
#include "slideshow/PlayList.h"

#include <string>
#include <vector>

class TImageFrame : public TPictureFrame {
public:
    void SetImage(TPGImage* Image) { m_image = Image; }
    // Where the pictures that come into this frame by name are decoded ahead; a name that is not
    // there is read at once.
    void SetDecodeAhead(TDecodeAhead* Ahead) { m_ahead = Ahead; }

    std::string FileName() const override { return m_image->FileName(); }
    void SetFileName(const std::string& Value) override;
    // The picture object itself comes over. Its warnings meet this frame's reaction as they
    // would in a new load: a picture that came through a box in the centre frame fails in a
    // frame that raises warnings.
    void TakePictureFrom(TPictureFrame& Source) override;
    int Width() const override { return m_image->width(); }
    int Height() const override { return m_image->height(); }
    void SetPosition(int Left, int Top) override { m_image->move(Left, Top); }

private:
    // Shows a picture read elsewhere after its warnings have met this frame's reaction; a
    // picture that comes from another frame comes with that frame's drawing of it.
    void Show(TDecodedPicture Picture, const TPGImage* From = nullptr);

    TPGImage* m_image = nullptr;
    TDecodeAhead* m_ahead = nullptr;
    std::vector<TPGWarning> m_warnings; // of the picture shown
};
