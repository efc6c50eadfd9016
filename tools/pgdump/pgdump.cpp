// pgdump: prints what the picture library knows about a picture file, loads it and optionally
// writes it as a binary PPM. With --copy it first copies the loaded picture into a new picture
// of the given size, format and palette; the picture line, the palette and the PPM then show
// that copy. With --as-shown or --fit it loads the picture as the saver shows it.
//
//   pgdump [options] FILE [options]
//
// Exit codes: 0 success, 1 the file could not be described or loaded (CLASSNAME: MESSAGE on
// standard error), 2 a wrong command line.
#include "PGColorReduction.h"
#include "PGCopy.h"
#include "PGReaders.h"
#include "PGraphic.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Parses the command line into one TOptions, describes and loads the picture file, makes the copy
// if asked, and prints or writes the result. The table from OptionDefs drives both the parser and
// the usage text, so an option is added in one place. Settings are checked in two stages:
// ParseCommandLine refuses what the arguments alone show to be wrong, and MakeCopy what depends on
// the loaded picture. Both throw TUsageError, which main turns into exit code 2.
struct TOptions {
    std::string file;
    std::string ppmOut;
    bool palette = false;
    int32_t index = 0;
    TPGWarningAction warnings = pgwaIgnore;
    // the copy's settings; CopyWidth < 0: no copy
    int32_t copyWidth = -1, copyHeight = -1;
    TStretchMode stretch = smPrecise;
    int bits = 0; // 0: the source's
    // -1 means no kind was chosen; otherwise this is a TPaletteIdent value, which is also the
    // index into PaletteIdentNames.
    int paletteKind = -1;
    bool optimized = false;
    bool dither = true;
    // Collected while parsing and judged at the end, because --copy may follow the options that
    // need it.
    std::vector<std::string> copyOptions; // given without --copy
    // Loaded as a screen shows it (--as-shown, --fit): FitWidth 0: not reduced.
    bool asShown = false;
    int32_t fitWidth = 0, fitHeight = 0;
};

// Not derived from std::exception, so it needs its own handler in main. The text carries no
// program name, as main puts it in front.
struct TUsageError {
    std::string text;
};

// One command-line option: its name, whether it takes a value, and what it does.
struct TOptionDef {
    const char* name;
    const char* value; // shown in the usage text; nullptr for a flag
    const char* help;
    // For a flag the string is empty. A bad value is reported by throwing TUsageError.
    std::function<void(TOptions&, const std::string&)> apply;
};

// Accepts a whole decimal number in the int32_t range, negative ones included, so callers with a
// narrower range check it themselves. Option is only used in the message.
int32_t ParseInt(const std::string& S, const char* Option) {
    char* End = nullptr;
    // strtol reports overflow through errno but never clears it, so an older error would otherwise
    // make a good number fail.
    errno = 0;
    const long V = std::strtol(S.c_str(), &End, 10);
    // An empty string needs its own test, since End then points at the terminating zero just as
    // after a full parse. *End catches trailing text such as "12a", and the range test matters
    // where long is wider than 32 bits.
    if (S.empty() || *End || errno || V < INT32_MIN || V > INT32_MAX)
        throw TUsageError{std::string(Option) + " needs a number"};
    return static_cast<int32_t>(V);
}

// Indexed by TPaletteIdent, both when printing and when parsing --palette-kind, so the order must
// follow that enumeration exactly.
const char* const PaletteIdentNames[] = {
    "pNone",       "pTrueColor",  "pUnknown",    "pBlackWhite",        "pSysGray4",
    "pSys16",      "pGray4",      "pGray16",     "pGray236",           "pGray256",
    "pSpecial125", "pSpecial216", "pSpecial252", "pOptimized252Sys16", "pSource"};

// WIDTHxHEIGHT, both at least 0.
void ParseSize(const std::string& S, TOptions& O) {
    // Splits at the first x: "8x1" gives 8 and 1. In "2x1x3" the second part is "1x3", which
    // ParseInt refuses.
    const size_t X = S.find('x');
    if (X == std::string::npos) throw TUsageError{"--copy takes WIDTHxHEIGHT"};
    O.copyWidth = ParseInt(S.substr(0, X), "--copy");
    O.copyHeight = ParseInt(S.substr(X + 1), "--copy");
    // A negative width must not get through, because copyWidth < 0 stands for no copy and the
    // request would be dropped silently.
    if (O.copyWidth < 0 || O.copyHeight < 0) throw TUsageError{"--copy takes WIDTHxHEIGHT"};
}

// Built once, on the first call, and shared by the parser and Usage. The entries appear in the
// usage text in this order.
const std::vector<TOptionDef>& OptionDefs() {
    static const std::vector<TOptionDef> Defs = {
        {"-o", "OUT.ppm", "also write the picture (with --copy: the copy) as a binary PPM",
         [](TOptions& O, const std::string& V) { O.ppmOut = V; }},
        {"--palette", nullptr, "print the palette as palette[i]: RRGGBB lines",
         [](TOptions& O, const std::string&) { O.palette = true; }},
        {"--index", "N", "the number of the picture in the file (0 = the first)",
         [](TOptions& O, const std::string& V) { O.index = ParseInt(V, "--index"); }},
        {"--warnings", "ignore|raise", "reader warnings are ignored (default) or fail the load",
         [](TOptions& O, const std::string& V) {
             if (V == "ignore")
                 O.warnings = pgwaIgnore;
             else if (V == "raise")
                 O.warnings = pgwaRaise;
             else
                 throw TUsageError{"--warnings takes ignore or raise"};
         }},
        {"--as-shown", nullptr,
         "load as the saver shows it: turned by its orientation, converted to sRGB",
         [](TOptions& O, const std::string&) { O.asShown = true; }},
        {"--fit", "WxH",
         "load as the saver shows it in a W x H frame: also decoded smaller and reduced",
         [](TOptions& O, const std::string& V) {
             const size_t X = V.find('x');
             if (X == std::string::npos) throw TUsageError{"--fit takes WxH"};
             O.fitWidth = ParseInt(V.substr(0, X), "--fit");
             O.fitHeight = ParseInt(V.substr(X + 1), "--fit");
             // Zero is refused because a fitWidth of 0 means that the picture is not reduced.
             if (O.fitWidth < 1 || O.fitHeight < 1) throw TUsageError{"--fit takes WxH"};
             // Makes --fit enough by itself, without --as-shown.
             O.asShown = true;
         }},
        {"--copy", "WIDTHxHEIGHT", "copy the picture (CopyFrom) into a new one of this size",
         [](TOptions& O, const std::string& V) { ParseSize(V, O); }},
        {"--stretch", "smFast|smMedium|smPrecise", "the copy's StretchMode (default smPrecise)",
         [](TOptions& O, const std::string& V) {
             // The position of a name is cast to TStretchMode, so the order must match that
             // enumeration.
             static const char* const Names[] = {"smFast", "smMedium", "smPrecise"};
             for (int I = 0; I < 3; ++I)
                 if (V == Names[I]) O.stretch = static_cast<TStretchMode>(I);
             // After a match the stretch mode names V itself. After none it still holds its former
             // value, whose name differs from V: "smSlow" is compared with "smPrecise" and
             // refused.
             if (V != Names[O.stretch])
                 throw TUsageError{"--stretch takes smFast, smMedium or smPrecise"};
             O.copyOptions.push_back("--stretch");
         }},
        {"--bits", "1|4|8|24", "the copy's bits per pixel (default: the picture's)",
         [](TOptions& O, const std::string& V) {
             O.bits = ParseInt(V, "--bits");
             // 0 is refused as well, which keeps it free to mean the picture's own depth.
             if (O.bits != 1 && O.bits != 4 && O.bits != 8 && O.bits != 24)
                 throw TUsageError{"--bits takes 1, 4, 8 or 24"};
             O.copyOptions.push_back("--bits");
         }},
        {"--palette-kind", "KIND", "the copy's palette: pBlackWhite ... pSpecial252",
         [](TOptions& O, const std::string& V) {
             // The loop bounds leave out the names that cannot be requested, such as pNone,
             // pTrueColor and pSource, although they stand in the same array.
             for (int K = pBlackWhite; K <= pSpecial252; ++K)
                 if (V == PaletteIdentNames[K]) O.paletteKind = K;
             if (O.paletteKind < 0)
                 throw TUsageError{"--palette-kind takes a palette kind from pBlackWhite to "
                                   "pSpecial252"};
             O.copyOptions.push_back("--palette-kind");
         }},
        {"--optimized", nullptr, "the copy's palette is fitted to the picture (252 colours)",
         [](TOptions& O, const std::string&) {
             O.optimized = true;
             O.copyOptions.push_back("--optimized");
         }},
        {"--no-dither", nullptr, "the copy maps colours to the nearest entry, undithered",
         [](TOptions& O, const std::string&) {
             O.dither = false;
             O.copyOptions.push_back("--no-dither");
         }},
    };
    return Defs;
}

std::string Usage() {
    std::string S = "usage: pgdump [options] FILE\n";
    for (const TOptionDef& D : OptionDefs()) {
        std::string Left = std::string("  ") + D.name + (D.value ? std::string(" ") + D.value : "");
        // The test keeps resize from cutting a longer entry. The longest one now, --stretch with
        // its three values, takes 37 characters, so all help texts start in the same column.
        if (Left.size() < 38) Left.resize(38, ' ');
        S += Left + " " + D.help + "\n";
    }
    return S;
}

// Options and FILE may come in any order. Checks that involve several options wait until all
// arguments have been read.
TOptions ParseCommandLine(int Argc, char** Argv) {
    TOptions O;
    bool HaveFile = false;
    for (int i = 1; i < Argc; ++i) {
        const std::string A = Argv[i];
        // A lone "-" is taken as the file name.
        if (A.size() > 1 && A[0] == '-') {
            const TOptionDef* Def = nullptr;
            for (const TOptionDef& D : OptionDefs())
                if (A == D.name) Def = &D;
            if (!Def) throw TUsageError{"unknown option " + A};
            std::string Value;
            if (Def->value) {
                if (i + 1 >= Argc) throw TUsageError{A + " needs a value"};
                // The next argument is the value whatever it looks like, so a negative number is
                // not mistaken for an option. Advancing i keeps the loop from reading it again.
                Value = Argv[++i];
            }
            Def->apply(O, Value);
        } else {
            if (HaveFile) throw TUsageError{"only one FILE"};
            O.file = A;
            HaveFile = true;
        }
    }
    if (!HaveFile) throw TUsageError{"FILE missing"};
    // The first copy option given is the one named in the message.
    if (O.copyWidth < 0 && !O.copyOptions.empty())
        throw TUsageError{O.copyOptions.front() + " needs --copy"};
    if (O.optimized && O.paletteKind >= 0)
        throw TUsageError{"--optimized and --palette-kind exclude each other"};
    return O;
}

std::string Hex6(TColor C) {
    // Six digits and the terminating zero fit. Red comes first: the components 252, 2 and 4 give
    // FC0204.
    char B[8];
    std::snprintf(B, sizeof B, "%02X%02X%02X", GetRValue(C), GetGValue(C), GetBValue(C));
    return B;
}

const char* BitCountName(TPGBitCount B) {
    // Indexed by the enumeration value, so the order must match TPGBitCount.
    static const char* const Names[] = {"pgbc1", "pgbc4", "pgbc8", "pgbc24"};
    return Names[B];
}

const char* PaletteIdentName(TPaletteIdent P) {
    return PaletteIdentNames[P];
}

// The copy of --copy: its format and palette, then CopyPicture with the settings.
void MakeCopy(const TOptions& O, const TPixelGraphic& Source, TPixelGraphic& Copy) {
    const TPGBitCount Bits = O.bits ? BitCountFromNum(O.bits) : Source.BitCount();
    // This has to wait for the loaded picture: without --bits the copy takes the depth of the
    // source, which may be 24 bits.
    if (Bits == pgbc24 && (O.paletteKind >= 0 || O.optimized))
        throw TUsageError{"a 24-bit copy has no palette"};
    // The format is set before the palette, because the capacity checked below is that of the
    // copy. The palette in turn has to be in place before CopyPicture maps colours onto it.
    Copy.SetSize(O.copyWidth, O.copyHeight, Bits);
    if (O.paletteKind >= 0) {
        const auto Kind = static_cast<TPaletteIdent>(O.paletteKind);
        // For example, pGray256 is refused for a 4-bit copy.
        if (static_cast<int>(PaletteOfKind(Kind).size()) > Copy.PaletteCapacity())
            throw TUsageError{std::string(PaletteIdentNames[Kind]) + " has more colours than " +
                              std::to_string(O.bits) + " bits can show"};
        Copy.SetPaletteIdent(Kind);
    } else if (O.optimized) {
        // The palette is fitted to the colours of Source, as Copy has no pixels of the picture
        // yet.
        BuildOptimizedPalette(Copy, Source, 252, true);
    } else if (Bits != pgbc24) {
        // A palette can only be taken over from a source that has one. Thus --copy 2x1 --bits 8 on
        // a 24-bit PPM ends here, while an 8-bit picture passes on its own palette.
        if (Source.BitCount() == pgbc24)
            throw TUsageError{"a copy with a palette of a 24-bit picture needs --palette-kind or "
                              "--optimized"};
        Copy.CopyPalette(Source);
    }
    TPGReductionOptions Reduction;
    Reduction.stretchMode = O.stretch;
    Reduction.dither = O.dither;
    CopyPicture(Copy, Source, Reduction);
}

// Pixels are read as colours, not as palette indexes, so pictures of every depth come out as
// 24-bit RGB.
void WritePPM(TPixelGraphic& G, const std::string& FileName) {
    TFileStream Out(FileName, TFileStream::fmCreate);
    const std::string Head =
        "P6\n" + std::to_string(G.Width()) + " " + std::to_string(G.Height()) + "\n255\n";
    Out.WriteBuffer(Head.data(), static_cast<int64_t>(Head.size()));
    // One buffer serves all rows: a width of 2 needs 6 bytes, and pixel 1 fills bytes 3 to 5. The
    // cast makes the multiplication run in size_t rather than in 32 bits.
    std::vector<uint8_t> Row(3 * static_cast<size_t>(G.Width()));
    for (int32_t y = 0; y < G.Height(); ++y) {
        for (int32_t x = 0; x < G.Width(); ++x) {
            const TColor C = G.GetPixelColor(x, y);
            Row[3 * size_t(x)] = GetRValue(C);
            Row[3 * size_t(x) + 1] = GetGValue(C);
            Row[3 * size_t(x) + 2] = GetBValue(C);
        }
        Out.WriteBuffer(Row.data(), static_cast<int64_t>(Row.size()));
    }
}

int Run(const TOptions& O) {
    // A file that cannot be described shows what was found before the failure.
    TPGPictureInfo Info;
    GetFileInfo(O.file, O.index, Info);
    // Printed and flushed before loading, so the description is already out when the load or the
    // copy fails.
    std::cout << "description: " << Info.description << "\n"
              << "info2: " << Info.variant << "\n"
              << "info3: " << Info.detail << "\n"
              << "width: " << Info.width << "\n"
              << "height: " << Info.height << "\n"
              << "colors: " << Info.colors << "\n"
              << "bitcount: " << Info.bitCount << "\n"
              << "imagecount: " << Info.imageCount << "\n"
              << std::flush;

    TPixelGraphic Loaded, Copy;
    TPGLoadOptions Load;
    Load.decode.warningAction = O.warnings;
    // Filled by position: the flag first, then the width and height of the frame.
    Load.show = {O.asShown, O.fitWidth, O.fitHeight};
    ReadFromFile(Loaded, O.file, O.index, Load);
    // The copy starts from the picture as loaded, so with --fit it is made from the reduced one.
    if (O.copyWidth >= 0) MakeCopy(O, Loaded, Copy);
    // From here on the output code does not need to know whether a copy was made.
    TPixelGraphic& G = O.copyWidth >= 0 ? Copy : Loaded;
    char Gamma[32];
    // %Lg expects a long double and drops trailing zeros, so a gamma of 1.8 prints as "1.8".
    std::snprintf(Gamma, sizeof Gamma, "%Lg", G.Gamma());
    std::cout << "picture: " << G.Width() << "x" << G.Height() << " " << BitCountName(G.BitCount())
              << " " << PaletteIdentName(G.PaletteIdent()) << " palette=" << G.PaletteCount()
              << " gamma=" << Gamma << "\n";
    if (O.palette)
        for (int32_t i = 0; i < G.PaletteCount(); ++i)
            std::cout << "palette[" << i << "]: " << Hex6(G.PaletteEntries()[size_t(i)]) << "\n";
    std::cout << std::flush;
    // Written last, so the picture line and the palette are already printed if writing fails.
    if (!O.ppmOut.empty()) WritePPM(G, O.ppmOut);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Declared outside the try block because the second one uses it.
    TOptions O;
    try {
        // Help is recognised only as the sole argument and goes to standard output. Next to other
        // arguments, --help is an unknown option.
        if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
            std::cout << Usage();
            return 0;
        }
        O = ParseCommandLine(argc, argv);
    } catch (const TUsageError& E) {
        // The usage text is added only for errors found while parsing; those found in Run get the
        // message alone.
        std::cerr << "pgdump: " << E.text << "\n" << Usage();
        return 2;
    }
    try {
        return Run(O);
    } catch (const TUsageError& E) {
        // Standard output is flushed first, so that the error follows the printed lines when both
        // streams go to the same place.
        std::cout << std::flush;
        std::cerr << "pgdump: " << E.text << "\n";
        return 2;
    } catch (const Exception& E) {
        std::cout << std::flush;
        std::cerr << E.ClassName() << ": " << E.what() << "\n";
    } catch (const std::exception& E) {
        std::cout << std::flush;
        std::cerr << "std::exception: " << E.what() << "\n";
    }
    // Reached only after one of the last two handlers; the other paths have returned 0 or 2.
    return 1;
}
