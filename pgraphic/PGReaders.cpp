/*
 * Finds the reader for a picture and runs it, either for the pixels or only for a description, and
 * builds dialog filter texts from the same format table. ReadFromFile and GetFileInfo open a file
 * and pass its extension on to ReadFromStream and GetStreamInfo, and both of these let FindReader
 * choose. A load then goes through decode context, reader, gamma correction, the steps for showing
 * and palette recognition, in that order. Load failures reach the caller as exceptions, while the
 * two info functions turn them into false. The readers are shared objects owned by the static
 * table, so the raw pointers passed around here stay valid.
 */
#include "PGReaders.h"

#include "PGShow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

TPGDecodeContext DecodeContextFor(TStream& Stream, int32_t Index, const TPGLoadOptions& Options,
                                  TNotifier* Notifier) {
    TPGDecodeContext Context(Stream, Index);
    Context.options = Options.decode;
    Context.settings = Options.settings;
    Context.progress = Options.progress;
    Context.notifier = Notifier;
    return Context;
}

TPGDecodeContext InfoContextFor(TStream& Stream) {
    TPGDecodeContext Context(Stream);
    Context.options.warningAction = pgwaRaise;
    return Context;
}

namespace {

// Hands the warnings a read noted over to the caller that asked for them, however the read
// ends.
class TWarningsHandOver {
public:
    TWarningsHandOver(TPGDecodeContext& Context, std::vector<TPGWarning>* To)
        : m_context(Context), m_to(To) {}
    // Runs during unwinding too, which is how the warnings survive a reader's exception.
    ~TWarningsHandOver() {
        if (m_to) *m_to = std::move(m_context.warnings);
    }
    TWarningsHandOver(const TWarningsHandOver&) = delete;
    TWarningsHandOver& operator=(const TWarningsHandOver&) = delete;

private:
    TPGDecodeContext& m_context;
    std::vector<TPGWarning>* m_to;
};

} // namespace

void ReadPicture(TFileFormatReader& Reader, TStream& Stream, TPixelGraphic& Picture, int32_t Index,
                 const TPGLoadOptions& Options, std::vector<TPGWarning>* Warnings) {
    TPGDecodeContext Context = DecodeContextFor(Stream, Index, Options, &Reader);
    // Declared after Context, so it is destroyed first, while the warnings it moves out still
    // exist.
    const TWarningsHandOver HandOver(Context, Warnings);
    Reader.Read(Context, Picture);
}

namespace {

// Changes ASCII letters only, whatever the locale; bytes of UTF-8 sequences pass through
// untouched.
std::string Lower(std::string S) {
    for (char& C : S)
        if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    return S;
}

} // namespace

const TFileFormat& TFileFormatReader::Format() const {
    // Holds one blank extension, because Extension() calls front(), which needs a non-empty list.
    static const TFileFormat Outside{nullptr, {{}}, {}, {}};
    return m_format ? *m_format : Outside;
}

const std::string& TFileFormatReader::Extension() const {
    return Format().extensions.front().extension;
}

const std::string& TFileFormatReader::Description() const {
    return Format().description;
}

const std::vector<TFileFormatReader*>& FileFormatReaders() {
    static const std::vector<TFileFormatReader*> Readers = [] {
        std::vector<TFileFormatReader*> R;
        for (const TFileFormat& Format : FileFormats()) R.push_back(Format.reader.get());
        return R;
    }();
    return Readers;
}

std::string ReaderExtension(const std::string& FileName) {
    // The directory is cut off first, so that a dot in it is not taken for the extension's:
    // "/a.b/pic" gives "", "/a.b/pic.JPG" gives "jpg".
    const size_t Slash = FileName.find_last_of('/');
    const std::string Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
    const size_t Dot = Name.find_last_of('.');
    return Dot == std::string::npos ? std::string() : Lower(Name.substr(Dot + 1));
}

TFileFormatReader* FindReader(TStream& Stream, std::string Extension) {
    if (!Extension.empty() && Extension[0] == '.') Extension.erase(0, 1);
    uint8_t Header[17] = {};
    const int64_t P = Stream.Position();
    try {
        Stream.Read(Header, sizeof Header);
    } catch (...) {
        Stream.SetPosition(P);
        throw;
    }
    // The reader decodes from the stream's position, so the header bytes must be given back before
    // it runs.
    Stream.SetPosition(P);
    for (const TFileFormat& Format : FileFormats())
        if (Format.reader->HasSignature() && Format.reader->CanRead(Header))
            return Format.reader.get();
    if (!Extension.empty()) {
        const std::string Ext = Lower(Extension);
        for (const TFileFormat& Format : FileFormats())
            for (const TFileFormatExtension& E : Format.extensions)
                if (!Format.reader->HasSignature() && E.extension == Ext)
                    return Format.reader.get();
    }
    return nullptr;
}

bool GammaCorrectionTable(long double PictureGamma, long double Gamma, uint8_t (&Table)[256]) {
    const long double Q = PictureGamma / Gamma;
    if (std::fabs(static_cast<double>(Q - 1)) <= 0.05) return false;
    // Each value is scaled to 0..1, raised to Q and scaled back. With Q = 2, 128 becomes 255 *
    // (128/255)^2 = 64.25, stored as 64, while 0 and 255 stay put. TRowReduction uses this table
    // too, so rows reduced during decoding get the same correction as a full picture.
    for (int i = 0; i < 256; ++i)
        Table[i] =
            static_cast<uint8_t>(std::lround(255.0 * std::pow(i / 255.0, static_cast<double>(Q))));
    return true;
}

void CorrectGamma(TPixelGraphic& G, long double Gamma) {
    uint8_t T[256];
    if (!GammaCorrectionTable(G.Gamma(), Gamma, T)) return;
    // In a palette picture the pixels are indices, so only the colours they point to are
    // corrected.
    if (G.BitCount() != pgbc24) {
        for (int32_t i = 0; i < G.PaletteCount(); ++i) {
            const TColor C = G.GetPaletteEntry(i);
            G.SetPaletteEntry(i, RGB(T[GetRValue(C)], T[GetGValue(C)], T[GetBValue(C)]));
        }
    } else if (G.Width() > 0 && G.Height() > 0 && !G.Empty()) {
        // Three bytes a pixel, without the row's padding; one table serves all three channels, so
        // their order does not matter.
        const size_t N = 3 * static_cast<size_t>(G.Width());
        for (int32_t y = 0; y < G.Height(); ++y) {
            uint8_t* Row = G.ScanLine(y);
            for (size_t i = 0; i < N; ++i) Row[i] = T[Row[i]];
        }
    }
    // Records the correction: a second call finds a ratio of 1 and leaves the picture alone.
    G.SetGamma(Gamma);
}

void ReadFromStream(TPixelGraphic& Graphic, TStream& Stream, const std::string& Extension,
                    int32_t Index, const TPGLoadOptions& Options, TPGShownSize* ShownSize,
                    std::vector<TPGWarning>* Warnings) {
    // Both results are reset before anything can throw, so a failed load leaves no values from an
    // earlier one.
    if (ShownSize) *ShownSize = {};
    if (Warnings) Warnings->clear();
    // Declared before the warnings' hand-over and so closed after it: the caller's list is filled
    // by then.
    TUpdateBracket Bracket(Graphic);
    Graphic.SetSize(0, 0, pgbc24);
    // If the reader sets no gamma of its own, the ratio in CorrectGamma is 1 and nothing is
    // corrected.
    Graphic.SetGamma(Options.settings.defaultGamma);
    TFileFormatReader* Reader = FindReader(Stream, Extension);
    if (!Reader) throw EPGUnknownFileFormat(PGLangStr(pgtUnknownFileFormat));
    TPGDecodeContext Context = DecodeContextFor(Stream, Index, Options, Reader);
    const TWarningsHandOver HandOver(Context, Warnings);
    TPGPictureMetadata Metadata;
    if (Options.show.asShown) {
        // TRowReduction works only with metadata and a positive frame size in the context;
        // ShowPicture later reads the same metadata.
        Context.metadata = &Metadata;
        Context.frameWidth = Options.show.frameWidth;
        Context.frameHeight = Options.show.frameHeight;
    }
    Reader->Read(Context, Graphic);
    // A picture that TRowReduction has already corrected carries the default gamma, so it is not
    // corrected twice here.
    if (Options.settings.gammaCorrection) CorrectGamma(Graphic, Options.settings.defaultGamma);
    TPGShownSize Shown{Graphic.Width(), Graphic.Height()};
    if (Options.show.asShown) Shown = ShowPicture(Graphic, Metadata, Options.show);
    Graphic.IdentifyPalette();
    if (ShownSize) *ShownSize = Shown;
}

void ReadFromFile(TPixelGraphic& Graphic, const std::string& FileName, int32_t Index,
                  const TPGLoadOptions& Options, TPGShownSize* ShownSize,
                  std::vector<TPGWarning>* Warnings) {
    // Opening the file may throw before ReadFromStream gets to clear the list.
    if (Warnings) Warnings->clear();
    TFileStream Stream(FileName);
    ReadFromStream(Graphic, Stream, ReaderExtension(FileName), Index, Options, ShownSize, Warnings);
}

bool GetStreamInfo(TStream& Stream, const std::string& Extension, int32_t Index,
                   TPGPictureInfo& Info) {
    Info = TPGPictureInfo{};
    Info.imageCount = 0;
    try {
        TFileFormatReader* Reader = FindReader(Stream, Extension);
        if (!Reader) return false;
        Info.description = Reader->Description();
        // Set before GetInfo, so that a reader failing there still leaves its description and one
        // image in Info.
        Info.imageCount = 1;
        const int64_t P = Stream.Position();
        Reader->GetInfo(Stream, Index, Info);
        Stream.SetPosition(P);
        return true;
    } catch (...) {
        return false;
    }
}

bool GetFileInfo(const std::string& FileName, int32_t Index, TPGPictureInfo& Info) {
    Info = TPGPictureInfo{};
    Info.imageCount = 0;
    try {
        const size_t Slash = FileName.find_last_of('/');
        // Rejects names ending in a slash. A name without one gives npos, which cannot equal the
        // last index of a non-empty name.
        if (FileName.empty() || Slash == FileName.size() - 1) return false;
        struct stat St {};
        // Checked before opening, since opening a FIFO for reading can block until a writer
        // appears.
        if (::stat(FileName.c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return false;
        TFileStream Stream(FileName);
        return GetStreamInfo(Stream, ReaderExtension(FileName), Index, Info);
    } catch (...) {
        return false;
    }
}

std::string PictureFilter(TFilterNames Names, const std::string& PicturesTitle,
                          const std::string& AllFilesTitle) {
    struct TEntry {
        const TFileFormatExtension* extension;
        const TFileFormat* format;
    };
    std::vector<TEntry> Entries;
    for (const TFileFormat& Format : FileFormats())
        if (Format.reader->Enabled())
            for (const TFileFormatExtension& E : Format.extensions)
                Entries.push_back({&E, &Format});
    // Stable, so rows sharing an extension would keep the table's order.
    std::stable_sort(Entries.begin(), Entries.end(), [](const TEntry& A, const TEntry& B) {
        return A.extension->extension < B.extension->extension;
    });
    std::string Patterns, List;
    for (const TEntry& E : Entries) {
        const std::string& Ext = E.extension->extension;
        if (!Patterns.empty()) Patterns += "; ";
        Patterns += "*." + Ext;
        std::string Name = E.extension->finnishName;
        if (Names == TFilterNames::English) {
            Name = Ext;
            for (char& C : Name)
                if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
            Name += " - " + E.format->description;
        }
        // Each entry ends in a bar, so the all-files entry can follow directly; with no entries
        // the filter is that one alone.
        List += Name + "|*." + Ext + "|";
    }
    std::string S;
    if (!Patterns.empty()) S = PicturesTitle + "|" + Patterns + "|" + List;
    return S + AllFilesTitle + "|*.*";
}

std::string DefaultFilter() {
    return PictureFilter(TFilterNames::English, PGLangStr(pgtImageFiles), PGLangStr(pgtAllFiles));
}
