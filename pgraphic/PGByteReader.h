#pragma once

#include "PGStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The endian helpers of every reader: numbers stored in file bytes at P.
inline uint16_t LoadU16LE(const uint8_t* P) {
    return static_cast<uint16_t>(P[0] | P[1] << 8);
}
inline uint32_t LoadU32LE(const uint8_t* P) {
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
inline uint16_t LoadU16BE(const uint8_t* P) {
    return static_cast<uint16_t>(P[0] << 8 | P[1]);
}
inline uint32_t LoadU32BE(const uint8_t* P) {
    return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | uint32_t(P[3]);
}
inline uint16_t LoadU16(const uint8_t* P, bool LittleEndian) {
    return LittleEndian ? LoadU16LE(P) : LoadU16BE(P);
}
inline uint32_t LoadU32(const uint8_t* P, bool LittleEndian) {
    return LittleEndian ? LoadU32LE(P) : LoadU32BE(P);
}

// A checked, buffered reader of file bytes over a TStream. Every read asks for the bytes it
// needs first: Need(N) makes N bytes available or reports the shortage, either by calling the
// reader's shortage handler (which raises the reader's own error) or, through Has(N), by
// answering false so that the caller can decide.
//
// The reader reads ahead; Sync() puts the stream back at the first byte not yet consumed, so
// that a decoder can hand the stream on (it is also done on destruction).
class TPGByteReader {
public:
    using TShortage = std::function<void()>;

    // BufferSize: how much is read ahead at once (1024, 4096, ...). OnShortage must raise;
    // without one, a shortage raises EReadError ("Stream read error").
    TPGByteReader(TStream& Stream, size_t BufferSize, TShortage OnShortage = {});
    ~TPGByteReader();
    TPGByteReader(const TPGByteReader&) = delete;
    TPGByteReader& operator=(const TPGByteReader&) = delete;

    bool Has(size_t N);  // N bytes available (reading ahead as needed)?
    void Need(size_t N); // N bytes available, or the shortage error
    size_t Available() const { return m_end - m_pos; }

    // Each of these asks for its bytes first (Need).
    uint8_t U8();
    uint16_t U16LE();
    uint32_t U32LE();
    int32_t I32LE() { return static_cast<int32_t>(U32LE()); }
    uint16_t U16BE();
    uint32_t U32BE();
    void Bytes(void* Dest, size_t N);
    void Skip(uint64_t N);

    // Reads up to N bytes, as many as there are; no error at the end of the data.
    size_t ReadSome(void* Dest, size_t N);
    // Reads the next bytes into Pieces in their order (what the buffer holds first, the rest
    // straight from the stream), as many as there are; no error at the end of the data.
    size_t ReadPieces(std::span<const std::span<uint8_t>> Pieces);
    // True when no byte is left.
    bool AtEnd() { return !Has(1); }

    // The bytes already made available by Need/Has, without consuming them.
    const uint8_t* Peek() const { return m_buf.data() + m_pos; }

    // Stream position of the next unread byte.
    int64_t Position() const { return m_streamPos - static_cast<int64_t>(m_end - m_pos); }
    void Sync();

private:
    void Shortage();
    TStream& m_stream;
    std::vector<uint8_t> m_buf;
    size_t m_chunk;
    size_t m_pos = 0, m_end = 0;
    int64_t m_streamPos;
    TShortage m_onShortage;
};
