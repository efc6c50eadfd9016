#pragma once

#include "PGDecode.h"
#include "PGraphic.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TFileFormat;

// The contract of every reader. One shared, stateless object per format (a row of the format
// table, PGRegistry.cpp): readers with a signature are chosen by the first 17 bytes of the data,
// the others only by the file's extension.
class TFileFormatReader : public TNotifier {
public:
    // Its row of the table; a reader made outside the table (as tests do) has an empty one.
    const TFileFormat& Format() const;
    const std::string& Extension() const;   // the format's first extension: "bmp"
    const std::string& Description() const; // "Bitmap"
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
    explicit TFileFormatReader(bool HasSignature = true) : m_hasSignature(HasSignature) {}

private:
    friend const std::vector<TFileFormat>& FileFormats();
    const TFileFormat* m_format = nullptr;
    bool m_hasSignature;
};

// One file extension of a format and its entry in the setup dialog's Finnish filter.
struct TFileFormatExtension {
    std::string extension;   // "jpg": no dot, lower case
    std::string finnishName; // "JPG - JPEG"
};

// A row of the format table.
struct TFileFormat {
    std::unique_ptr<TFileFormatReader> reader;
    std::vector<TFileFormatExtension> extensions; // the first one names the format's row
    std::string description; // "JPEG (JFIF compliant)": the English filter and pgdump show it
    std::string name;        // "JPEG": how README, the manual pages and packages name it
};

// The format table (PGRegistry.cpp), made once and kept for the life of the process; its
// rows are in the order detection tries them.
const std::vector<TFileFormat>& FileFormats();

// A decode context for reading picture Index of Stream under Options, with Notifier as the
// progress handlers' notifier.
TPGDecodeContext DecodeContextFor(TStream& Stream, int32_t Index, const TPGLoadOptions& Options,
                                  TNotifier* Notifier);

// The context a reader's GetInfo decodes headers in, where it needs one: warnings fail.
TPGDecodeContext InfoContextFor(TStream& Stream);

// Reader alone on picture Index of Stream (no reader search, gamma step or palette
// recognition), as the pipeline calls it; the reader is the progress handlers' notifier.
// Warnings, when given, gets the warnings the read met, also when it fails.
void ReadPicture(TFileFormatReader& Reader, TStream& Stream, TPixelGraphic& Picture, int32_t Index,
                 const TPGLoadOptions& Options = {}, std::vector<TPGWarning>* Warnings = nullptr);

// The readers of the format table, in its order.
const std::vector<TFileFormatReader*>& FileFormatReaders();

// The extension of a file name: after the last dot of the name, lower case, without the dot.
std::string ReaderExtension(const std::string& FileName);

// Content first (17-byte header, the table's rows in order), then the readers without a
// signature by the extension; null when no reader takes the data. A failure to read the header
// is raised, the stream left where it was.
TFileFormatReader* FindReader(TStream& Stream, std::string Extension);

// The load pipeline: empties Graphic, reads picture Index with the reader found (the data first,
// then Extension), corrects gamma and recognises the palette; OnChange fires once at the end,
// also after a failure. A load for showing (Options.show) does its steps before the palette's;
// ShownSize, when given, gets the size the picture is shown at before any reduction to a frame
// (its full size, turned), from which the fit rule places it. Warnings, when given, gets the
// warnings the reader met, in order, also when the load fails; Options.decode's warning action
// has been applied to each as it came.
void ReadFromStream(TPixelGraphic& Graphic, TStream& Stream, const std::string& Extension = {},
                    int32_t Index = 0, const TPGLoadOptions& Options = {},
                    TPGShownSize* ShownSize = nullptr, std::vector<TPGWarning>* Warnings = nullptr);
// The same on a file, its extension taken from its name.
void ReadFromFile(TPixelGraphic& Graphic, const std::string& FileName, int32_t Index = 0,
                  const TPGLoadOptions& Options = {}, TPGShownSize* ShownSize = nullptr,
                  std::vector<TPGWarning>* Warnings = nullptr);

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

// Whose names the entries of a filter carry: "JPG - JPEG (JFIF compliant)" (the extension and
// the English description) or the Finnish filter names of the table ("JPG - JPEG").
enum class TFilterNames { English, Finnish };

// A filter text over every extension of the table, in alphabetical order:
// "PicturesTitle|*.avif; *.bmp; ...|entry|*.avif|...|AllFilesTitle|*.*".
std::string PictureFilter(TFilterNames Names, const std::string& PicturesTitle,
                          const std::string& AllFilesTitle);
