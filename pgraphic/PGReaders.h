#pragma once

#include "PGDecode.h"
#include "PGraphic.h"

#include <cstdint>
#include <string>
#include <vector>

// The contract of every reader. One shared, stateless object per file extension: readers with
// a signature are chosen by the first 17 bytes of the data, the others only by the extension.
class TFileFormatReader : public TObject {
public:
    const std::string& Extension() const { return m_extension; }     // "bmp": no dot, lower case
    const std::string& Description() const { return m_description; } // "Bitmap"
    bool HasSignature() const { return m_hasSignature; }
    bool Enabled() const { return true; }

    // Header: the first 17 bytes of the data, zero past its end.
    virtual bool CanRead(const uint8_t (&)[17]) { return false; }
    // Decodes picture Context.index from the stream's position into Picture, which the caller
    // has emptied; fails with the reader's own exception class.
    virtual void Read(TPGDecodeContext& Context, TPixelGraphic& Picture) = 0;
    // Describes picture Index without decoding the pixels, filling Info as far as it gets (Info
    // arrives empty, with an image count of 1); warnings fail.
    virtual void GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& Info) = 0;

protected:
    TFileFormatReader(std::string Extension, std::string Description, bool HasSignature = true)
        : m_extension(std::move(Extension)), m_description(std::move(Description)),
          m_hasSignature(HasSignature) {}

private:
    std::string m_extension;
    std::string m_description;
    bool m_hasSignature;
};

// A decode context for reading picture Index of Stream under Options, with Sender as the
// progress handlers' sender.
TPGDecodeContext DecodeContextFor(TStream& Stream, int32_t Index, const TPGLoadOptions& Options,
                                  TObject* Sender);

// Reader alone on picture Index of Stream (no reader search, gamma step or palette
// recognition), as the pipeline calls it; the reader is the progress handlers' sender.
void ReadPicture(TFileFormatReader& Reader, TStream& Stream, TPixelGraphic& Picture, int32_t Index,
                 const TPGLoadOptions& Options = {});

// The registry, in registration order until the first lookup sorts it by extension.
const std::vector<TFileFormatReader*>& FileFormatReaders();

// Brings the registry into extension order; done once, safe from any thread.
void SortFileFormatReaders();

// The extension of a file name: after the last dot of the name, lower case, without the dot.
std::string ReaderExtension(const std::string& FileName);

// Content first (17-byte header), then readers without a signature by extension.
TFileFormatReader* FindReader(TStream& Stream, std::string Extension);

// The load pipeline: empties Graphic, reads picture Index with the reader found (the data first,
// then Extension), corrects gamma and recognises the palette; OnChange fires once at the end,
// also after a failure. A load for showing (Options.show) does its steps before the palette's;
// ShownSize, when given, gets the size the picture is shown at before any reduction to a frame
// (its full size, turned), from which the fit rule places it.
void ReadFromStream(TPixelGraphic& Graphic, TStream& Stream, const std::string& Extension = {},
                    int32_t Index = 0, const TPGLoadOptions& Options = {},
                    TPGShownSize* ShownSize = nullptr);
// The same on a file, its extension taken from its name.
void ReadFromFile(TPixelGraphic& Graphic, const std::string& FileName, int32_t Index = 0,
                  const TPGLoadOptions& Options = {}, TPGShownSize* ShownSize = nullptr);

// The gamma step of the pipeline: a picture whose Gamma differs from Gamma by more than 5 %
// gets its palette or 24-bit pixels corrected and its Gamma set to Gamma.
void CorrectGamma(TPixelGraphic& Graphic, long double Gamma);
// The table that correction maps each 8-bit value of a picture stored with PictureGamma
// through; false, and no table, when the two differ by no more than 5 %.
bool GammaCorrectionTable(long double PictureGamma, long double Gamma, uint8_t (&Table)[256]);

// Describe a picture without decoding it, its reader's description included; false on any
// failure, with Info holding what was found before it (no image when no reader was found).
bool GetStreamInfo(TStream& Stream, const std::string& Extension, int32_t Index,
                   TPGPictureInfo& Info);
bool GetFileInfo(const std::string& FileName, int32_t Index, TPGPictureInfo& Info);

// The filter text for an open dialog: "Image files|*.bmp; *.dib; ...|BMP - Bitmap|*.bmp|...".
std::string DefaultFilter();

// PGRegistry.cpp: the readers in registration order, created once.
std::vector<TFileFormatReader*> CreateFileFormatReaders();
