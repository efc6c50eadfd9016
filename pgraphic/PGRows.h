#pragma once

#include <cstddef>
#include <cstdint>

// Row kernels that readers share.

// Three-byte pixels with their first and third bytes exchanged: red, green, blue rows into the
// picture's blue, green, red order. Src and Dest are the same row or do not overlap.
void SwapRedBlue(const uint8_t* Src, uint8_t* Dest, size_t Pixels);

class TPixelGraphic;

// The rows a reader has not written, cleared when the reader is done with a picture whose
// memory came uncleared (SetSizeForOverwrite): after the last row, an abort or a failure the
// picture holds exactly what the same load into zeroed memory would. The reader tells how far
// it has come in the file's order of rows, RowBytes bytes of each row (the rest of a row, its
// padding, is cleared); TopDown when the file's first row is the picture's top one.
class TUnwrittenCleared {
public:
    explicit TUnwrittenCleared(TPixelGraphic& Picture) : m_picture(Picture) {}
    ~TUnwrittenCleared() { Finish(); }
    TUnwrittenCleared(const TUnwrittenCleared&) = delete;
    TUnwrittenCleared& operator=(const TUnwrittenCleared&) = delete;

    // From here on the picture's memory is watched; Uncleared as SetSizeForOverwrite said.
    void Start(bool Uncleared, bool TopDown, size_t RowBytes) {
        m_uncleared = Uncleared;
        m_topDown = TopDown;
        m_rowBytes = RowBytes;
        m_written = 0;
    }
    void Rows(int64_t N) { m_written = uint64_t(N) * m_rowBytes; }
    void Bytes(uint64_t N) { m_written = N; }
    // Clears now what is not written; nothing is watched afterwards.
    void Finish();

private:
    TPixelGraphic& m_picture;
    bool m_uncleared = false, m_topDown = false;
    size_t m_rowBytes = 0;
    uint64_t m_written = 0;
};
