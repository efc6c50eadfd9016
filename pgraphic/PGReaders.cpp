#include "PGReaders.h"

#include "PGShow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

TPGDecodeContext DecodeContextFor(TStream& Stream, int32_t Index, const TPGLoadOptions& Options,
                                  TObject* Sender) {
    TPGDecodeContext Context(Stream, Index);
    Context.options = Options.decode;
    Context.settings = Options.settings;
    Context.progress = Options.progress;
    Context.sender = Sender;
    return Context;
}

void ReadPicture(TFileFormatReader& Reader, TStream& Stream, TPixelGraphic& Picture, int32_t Index,
                 const TPGLoadOptions& Options) {
    TPGDecodeContext Context = DecodeContextFor(Stream, Index, Options, &Reader);
    Reader.Read(Context, Picture);
}

namespace {

std::string Lower(std::string S) {
    for (char& C : S)
        if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    return S;
}

std::vector<TFileFormatReader*>& Registry() {
    // Created once and kept for the life of the process.
    static std::vector<TFileFormatReader*> R = CreateFileFormatReaders();
    return R;
}

std::once_flag SortOnce;

} // namespace

const std::vector<TFileFormatReader*>& FileFormatReaders() {
    return Registry();
}

void SortFileFormatReaders() {
    // The first lookup may come from a preview thread while the main thread loads: the
    // shared list is rewritten exactly once, and every caller waits for that.
    std::call_once(SortOnce, [] {
        auto& R = Registry();
        auto Less = [](const TFileFormatReader* A, const TFileFormatReader* B) {
            return Lower(A->Extension()) < Lower(B->Extension());
        };
        if (!std::is_sorted(R.begin(), R.end(), Less)) std::stable_sort(R.begin(), R.end(), Less);
    });
}

std::string ReaderExtension(const std::string& FileName) {
    const size_t Slash = FileName.find_last_of('/');
    const std::string Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
    const size_t Dot = Name.find_last_of('.');
    return Dot == std::string::npos ? std::string() : Lower(Name.substr(Dot + 1));
}

TFileFormatReader* FindReader(TStream& Stream, std::string Extension) {
    try {
        if (!Extension.empty() && Extension[0] == '.') Extension.erase(0, 1);
        uint8_t Header[17] = {};
        const int64_t P = Stream.Position();
        try {
            Stream.Read(Header, sizeof Header);
        } catch (...) {
            Stream.SetPosition(P);
            throw;
        }
        Stream.SetPosition(P);
        SortFileFormatReaders();
        for (TFileFormatReader* R : Registry())
            if (R->HasSignature() && R->CanRead(Header)) return R;
        if (!Extension.empty()) {
            const std::string Ext = Lower(Extension);
            for (TFileFormatReader* R : Registry())
                if (!R->HasSignature() && Lower(R->Extension()) == Ext) return R;
        }
    } catch (...) {
    }
    return nullptr;
}

bool GammaCorrectionTable(long double PictureGamma, long double Gamma, uint8_t (&Table)[256]) {
    const long double Q = PictureGamma / Gamma;
    if (std::fabs(static_cast<double>(Q - 1)) <= 0.05) return false;
    for (int i = 0; i < 256; ++i)
        Table[i] =
            static_cast<uint8_t>(std::lround(255.0 * std::pow(i / 255.0, static_cast<double>(Q))));
    return true;
}

void CorrectGamma(TPixelGraphic& G, long double Gamma) {
    uint8_t T[256];
    if (!GammaCorrectionTable(G.Gamma(), Gamma, T)) return;
    if (G.BitCount() != pgbc24) {
        for (int32_t i = 0; i < G.PaletteCount(); ++i) {
            const TColor C = G.GetPaletteEntry(i);
            G.SetPaletteEntry(i, RGB(T[GetRValue(C)], T[GetGValue(C)], T[GetBValue(C)]));
        }
    } else if (G.Width() > 0 && G.Height() > 0 && !G.Empty()) {
        const size_t N = 3 * static_cast<size_t>(G.Width());
        for (int32_t y = 0; y < G.Height(); ++y) {
            uint8_t* Row = G.ScanLine(y);
            for (size_t i = 0; i < N; ++i) Row[i] = T[Row[i]];
        }
    }
    G.SetGamma(Gamma);
}

void ReadFromStream(TPixelGraphic& Graphic, TStream& Stream, const std::string& Extension,
                    int32_t Index, const TPGLoadOptions& Options, TPGShownSize* ShownSize) {
    if (ShownSize) *ShownSize = {};
    TUpdateBracket Bracket(Graphic);
    Graphic.SetSize(0, 0, pgbc24);
    Graphic.SetGamma(Options.settings.defaultGamma);
    TFileFormatReader* Reader = FindReader(Stream, Extension);
    if (!Reader) throw EPGUnknownFileFormat(PGLangStr(pgtUnknownFileFormat));
    TPGDecodeContext Context = DecodeContextFor(Stream, Index, Options, Reader);
    TPGPictureMetadata Metadata;
    if (Options.show.asShown) {
        Context.metadata = &Metadata;
        Context.frameWidth = Options.show.frameWidth;
        Context.frameHeight = Options.show.frameHeight;
    }
    Reader->Read(Context, Graphic);
    if (Options.settings.gammaCorrection) CorrectGamma(Graphic, Options.settings.defaultGamma);
    TPGShownSize Shown{Graphic.Width(), Graphic.Height()};
    if (Options.show.asShown) Shown = ShowPicture(Graphic, Metadata, Options.show);
    Graphic.IdentifyPalette();
    if (ShownSize) *ShownSize = Shown;
}

void ReadFromFile(TPixelGraphic& Graphic, const std::string& FileName, int32_t Index,
                  const TPGLoadOptions& Options, TPGShownSize* ShownSize) {
    TFileStream Stream(FileName);
    ReadFromStream(Graphic, Stream, ReaderExtension(FileName), Index, Options, ShownSize);
}

bool GetStreamInfo(TStream& Stream, const std::string& Extension, int32_t Index,
                   TPGPictureInfo& Info) {
    Info = TPGPictureInfo{};
    Info.imageCount = 0;
    try {
        TFileFormatReader* Reader = FindReader(Stream, Extension);
        if (!Reader) return false;
        Info.description = Reader->Description();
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
        if (FileName.empty() || Slash == FileName.size() - 1) return false;
        struct stat St {};
        if (::stat(FileName.c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return false;
        TFileStream Stream(FileName);
        return GetStreamInfo(Stream, ReaderExtension(FileName), Index, Info);
    } catch (...) {
        return false;
    }
}

std::string DefaultFilter() {
    SortFileFormatReaders();
    std::string Patterns, Entries;
    for (TFileFormatReader* R : Registry()) {
        if (!R->Enabled()) continue;
        if (!Patterns.empty()) Patterns += "; ";
        Patterns += "*." + R->Extension();
        std::string Upper = R->Extension();
        for (char& C : Upper)
            if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
        Entries += Upper + " - " + R->Description() + "|*." + R->Extension() + "|";
    }
    std::string S;
    if (!Patterns.empty()) S = PGLangStr(pgtImageFiles) + "|" + Patterns + "|" + Entries;
    return S + PGLangStr(pgtAllFiles) + "|*.*";
}
