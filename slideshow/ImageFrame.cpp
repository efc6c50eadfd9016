/*
 * Puts pictures into one image view and keeps the warnings of the picture shown. A name held by
 * the decode-ahead is taken from there, and any other is read at once. Pictures read elsewhere
 * pass through Show, which throws when their warnings are refused or their load failed.
 */
#include "slideshow/ImageFrame.h"

#include "PGExceptions.h"

#include <utility>

void TImageFrame::SetFileName(const std::string& Value) {
    // True also while the picture is still being decoded; Take then waits for it.
    if (m_ahead && m_ahead->Holds(Value)) {
        Show(m_ahead->Take());
        return;
    }
    m_warnings.clear();
    m_image->SetFileName(Value);
    m_warnings = m_image->Warnings();
}

void TImageFrame::TakePictureFrom(TPictureFrame& Source) {
    const auto* From = dynamic_cast<const TImageFrame*>(&Source);
    if (!From) {
        TPictureFrame::TakePictureFrom(Source);
        return;
    }
    Show({From->FileName(), From->m_image->SharedPicture(), From->m_image->ShownSize(),
          From->m_warnings, nullptr},
         From->m_image);
}

void TImageFrame::Show(TDecodedPicture Picture, const TPGImage* From) {
    // Empty while the boxes are up and after a failure, as during a load.
    m_image->SetPicture({}, nullptr);
    m_warnings.clear();
    if (!PGWarningsAccepted(m_image->ReadWarningAction(), m_image->WarningBox(), Picture.warnings))
        throw EPixelGraphic(Picture.warnings.front().text);
    // Comes after the warnings, so those met before a failed load are still put to the user.
    if (Picture.error) std::rethrow_exception(Picture.error);
    if (From)
        m_image->TakePictureFrom(*From);
    else
        m_image->SetPicture(Picture.fileName, std::move(Picture.picture), Picture.shownSize);
    m_warnings = std::move(Picture.warnings);
}
