#pragma once

// Helpers for reader tests: byte strings, loading through one reader or the whole pipeline,
// and comparison with reference pictures decoded by an independent library.

#include "PGReaders.h"
#include "PGStream.h"
#include "PGWarning.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace readertest {

using TBytes = std::vector<uint8_t>;

inline std::string Fixture(const std::string& Name) {
    return std::string(TUIKELO_FIXTURES_DIR) + "/" + Name;
}

inline TBytes Text(const std::string& S) {
    return TBytes(S.begin(), S.end());
}

inline TBytes operator+(TBytes A, const TBytes& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

inline void PutWord(TBytes& B, size_t At, unsigned V) {
    B[At] = uint8_t(V);
    B[At + 1] = uint8_t(V >> 8);
}

// Runs F and gives the message of the exception of class E it raises ("" when none, a
// failure when another class is raised).
template <class E> std::string MessageOf(const std::function<void()>& F) {
    try {
        F();
    } catch (const E& Error) {
        return Error.what();
    } catch (const std::exception& Other) {
        ADD_FAILURE() << "unexpected exception: " << Other.what();
        return "(other)";
    }
    return "";
}

inline void ReadWith(TFileFormatReader& Reader, const TBytes& Data, TPixelGraphic& G,
                     const TPGLoadOptions& Options = {},
                     std::vector<TPGWarning>* Warnings = nullptr) {
    TMemoryStream S(Data);
    ReadPicture(Reader, S, G, 0, Options, Warnings);
}

// Everything the warning boxes of the loads given its Handler were asked to show; every box is
// answered with Answer.
struct TBoxLog {
    std::vector<std::string> texts, captions;
    bool answer = true;
    TPGWarningBoxHandler Handler() {
        return [this](const TPGWarning& Warning, TPGMessageBoxButtons) {
            texts.push_back(Warning.text);
            captions.push_back(Warning.caption);
            return answer;
        };
    }
};

// Load options with warning action Action, its boxes shown to Boxes when given (else there is
// no box handler), the rest as they come.
inline TPGLoadOptions WarningAction(TPGWarningAction Action, TBoxLog* Boxes = nullptr) {
    TPGLoadOptions Options;
    Options.decode.warningAction = Action;
    if (Boxes) Options.decode.warningBox = Boxes->Handler();
    return Options;
}

// A warning reaction, the answer every box gets, and what a load then gives: its error ("" when
// it succeeds) and the texts of the boxes shown.
struct TWarningCase {
    TPGWarningAction action;
    bool answer;
    std::string error;
    std::vector<std::string> boxes;
};

// Loads File under each case: the error and the boxes (each with Caption) are the case's, and
// Loaded checks each picture whose load succeeded.
template <class E>
void ExpectWarningReactions(TFileFormatReader& Reader, const TBytes& File,
                            const std::string& Caption, std::span<const TWarningCase> Cases,
                            const std::function<void(const TPixelGraphic&)>& Loaded) {
    for (const TWarningCase& C : Cases) {
        SCOPED_TRACE(int(C.action) * 10 + C.answer);
        TBoxLog Log;
        Log.answer = C.answer;
        TPixelGraphic G;
        EXPECT_EQ(MessageOf<E>([&] { ReadWith(Reader, File, G, WarningAction(C.action, &Log)); }),
                  C.error);
        EXPECT_EQ(Log.texts, C.boxes);
        EXPECT_EQ(Log.captions, std::vector<std::string>(C.boxes.size(), Caption));
        if (C.error.empty()) Loaded(G);
    }
}

// A stream that fails once more than FailAfter bytes have been read, the way a file on a
// vanished disk does; it hands out at most 64 bytes a read.
class TFailingStream : public TMemoryStream {
public:
    TFailingStream(TBytes Data, int64_t FailAfter)
        : TMemoryStream(std::move(Data)), m_fFailAfter(FailAfter) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        if (Position() > m_fFailAfter) throw EReadError("Stream read error");
        return TMemoryStream::Read(Buffer, std::min<int64_t>(Count, 64));
    }

private:
    int64_t m_fFailAfter;
};

// What GetInfo gives.
struct TInfo {
    std::string variant = "x", detail = "x", colors = "x";
    int32_t width = -1, height = -1, bitCount = -1, imageCount = -1;
    bool operator==(const TInfo&) const = default;
    friend std::ostream& operator<<(std::ostream& Out, const TInfo& I) {
        return Out << "{\"" << I.variant << "\", \"" << I.detail << "\", \"" << I.colors << "\", "
                   << I.width << ", " << I.height << ", " << I.bitCount << ", " << I.imageCount
                   << "}";
    }
};

inline TInfo InfoWith(TFileFormatReader& Reader, const TBytes& Data, int32_t Index = 0) {
    TMemoryStream S(Data);
    TPGPictureInfo I;
    Reader.GetInfo(S, Index, I);
    return {I.variant, I.detail, I.colors, I.width, I.height, I.bitCount, I.imageCount};
}

// A picture as 8-bit red, green, blue triples, top row first.
struct TRGBPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

inline TRGBPicture LoadReference(const std::string& Path) {
    TRGBPicture P;
    int Channels = 0;
    std::unique_ptr<uint8_t, void (*)(void*)> Data(
        stbi_load(Path.c_str(), &P.width, &P.height, &Channels, 3), stbi_image_free);
    if (!Data) {
        ADD_FAILURE() << "reference not decoded: " << Path;
        return P;
    }
    P.rgb.assign(Data.get(), Data.get() + size_t(P.width) * P.height * 3);
    return P;
}

// Every pixel of G, through its palette, equals the reference.
inline void ExpectSamePicture(const TPixelGraphic& G, const TRGBPicture& Ref) {
    ASSERT_EQ(G.Width(), Ref.width);
    ASSERT_EQ(G.Height(), Ref.height);
    int Wrong = 0;
    for (int Y = 0; Y < Ref.height; ++Y)
        for (int X = 0; X < Ref.width; ++X) {
            const uint8_t* P = &Ref.rgb[(size_t(Y) * Ref.width + X) * 3];
            const TColor C = G.GetPixelColor(X, Y);
            if (C != RGB(P[0], P[1], P[2]) && Wrong++ == 0)
                ADD_FAILURE() << "first difference at (" << X << ", " << Y << "): got 0x"
                              << std::hex << C << ", reference 0x" << RGB(P[0], P[1], P[2]);
        }
    EXPECT_EQ(Wrong, 0) << "pixels differing";
}

// A file written by an independent tool in a fixture folder, the reference picture beside it,
// and the bit count it loads as (not checked when absent).
struct TToolFile {
    const char* file;
    const char* reference;
    std::optional<TPGBitCount> bitCount = {};
};

// Each file loads through the whole pipeline as its reference picture.
inline void ExpectSameAsReferences(const std::string& Folder, std::span<const TToolFile> Files) {
    for (const TToolFile& F : Files) {
        SCOPED_TRACE(F.file);
        TPixelGraphic G;
        ReadFromFile(G, Fixture(Folder + "/" + F.file));
        if (F.bitCount) {
            EXPECT_EQ(G.BitCount(), *F.bitCount);
        }
        ExpectSamePicture(G, LoadReference(Fixture(Folder + "/" + F.reference)));
    }
}

// Read and GetInfo refuse image 1 of File with exceptions of class E.
template <class E>
void ExpectIndexRefused(TFileFormatReader& Reader, const TBytes& File,
                        const std::string& ReadMessage, const std::string& InfoMessage) {
    TMemoryStream S(File);
    TPixelGraphic G;
    EXPECT_EQ(MessageOf<E>([&] { ReadPicture(Reader, S, G, 1); }), ReadMessage);
    EXPECT_EQ(MessageOf<E>([&] { InfoWith(Reader, File, 1); }), InfoMessage);
}

// The progress events a load raised.
struct TProgressLog {
    int starts = 0, steps = 0, ends = 0;
    int abortAt = -1; // step at which the handler sets Abort
    // Load options whose progress is told to this log.
    TPGLoadOptions Load() {
        TPGLoadOptions Options;
        Options.progress.start = [this](TNotifier*) { ++starts; };
        Options.progress.end = [this](TNotifier*) { ++ends; };
        Options.progress.step = [this](TNotifier*, int32_t Step, int32_t, bool& Abort) {
            ++steps;
            if (Step == abortAt) Abort = true;
        };
        return Options;
    }
};

// Every progress event of a load in order ("start", "step", "end"), with each step's number and
// maximum and each event's notifier.
struct TProgressTrace {
    std::vector<std::string> events;
    std::vector<int> steps, maxes;
    std::vector<TNotifier*> notifiers;
    int abortAt = -1; // step at which the handler sets Abort
    // Load options whose progress is told to this trace.
    TPGLoadOptions Load() {
        TPGLoadOptions Options;
        Options.progress.start = [this](TNotifier* S) {
            events.push_back("start"), notifiers.push_back(S);
        };
        Options.progress.end = [this](TNotifier* S) {
            events.push_back("end"), notifiers.push_back(S);
        };
        Options.progress.step = [this](TNotifier* S, int32_t Step, int32_t Max, bool& Abort) {
            events.push_back("step");
            steps.push_back(Step);
            maxes.push_back(Max);
            notifiers.push_back(S);
            if (Step == abortAt) Abort = true;
        };
        return Options;
    }
    // The events of a load of Count steps: one start first, one end last.
    static std::vector<std::string> Bracketed(size_t Count) {
        std::vector<std::string> E(Count + 2, "step");
        E.front() = "start";
        E.back() = "end";
        return E;
    }
};

// Reads File into G with the handler asking to stop at step AbortAt: the load ends quietly after
// that step, between one start and one end.
inline void ExpectAbortEndsQuietly(TFileFormatReader& Reader, const TBytes& File, TPixelGraphic& G,
                                   int AbortAt) {
    TProgressLog Log;
    Log.abortAt = AbortAt;
    ReadWith(Reader, File, G, Log.Load());
    EXPECT_EQ(Log.starts, 1);
    EXPECT_EQ(Log.steps, AbortAt + 1);
    EXPECT_EQ(Log.ends, 1);
}

// A load of File that fails with an exception of class E part way still ends the progress it
// started.
template <class E> void ExpectFailureEndsProgress(TFileFormatReader& Reader, const TBytes& File) {
    TPixelGraphic G;
    TProgressLog Log;
    EXPECT_NE(MessageOf<E>([&] { ReadWith(Reader, File, G, Log.Load()); }), "");
    EXPECT_EQ(Log.starts, 1);
    EXPECT_EQ(Log.ends, 1);
}

} // namespace readertest
