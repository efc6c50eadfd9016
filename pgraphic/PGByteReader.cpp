/*
 * Serves reads from a window of stream bytes, m_pos to m_end in m_buf, which Has refills.
 * m_streamPos is where the stream itself stands, just behind the last buffered byte, so the next
 * unread byte lies m_end - m_pos before it. Large reads and leftover pieces go straight to the
 * stream, but only once the window is empty, which keeps that relation true. Moving the stream
 * from outside while the window holds bytes would break it.
 */
#include "PGByteReader.h"

#include "Exception.h"

#include <cstring>

TPGByteReader::TPGByteReader(TStream& Stream, size_t BufferSize, TShortage OnShortage)
    : m_stream(Stream), m_buf(BufferSize ? BufferSize : 1), m_chunk(BufferSize ? BufferSize : 1),
      m_streamPos(Stream.Position()), m_onShortage(std::move(OnShortage)) {}

TPGByteReader::~TPGByteReader() {
    // An exception must not leave a destructor, so a failing seek is swallowed.
    try {
        Sync();
    } catch (...) {
    }
}

bool TPGByteReader::Has(size_t N) {
    if (m_end - m_pos >= N) return true;
    // Move what is left to the front and read the rest behind it.
    size_t Left = m_end - m_pos;
    if (Left) std::memmove(m_buf.data(), m_buf.data() + m_pos, Left);
    m_pos = 0;
    m_end = Left;
    // With a chunk of 1024 and 3 bytes left, Has(4) asks for up to 1021 more. The move above and a
    // resize both make earlier Peek pointers stale.
    size_t Want = N > m_chunk ? N : m_chunk;
    if (m_buf.size() < Want) m_buf.resize(Want);
    while (m_end < N) {
        int64_t Got =
            m_stream.Read(m_buf.data() + m_end, static_cast<int64_t>(m_buf.size() - m_end));
        if (Got <= 0) break;
        m_end += static_cast<size_t>(Got);
        m_streamPos += Got;
    }
    return m_end >= N;
}

void TPGByteReader::Shortage() {
    // Should the handler return, the throw below still keeps the caller from going on without its
    // bytes.
    if (m_onShortage) m_onShortage();
    throw EReadError("Stream read error");
}

void TPGByteReader::Need(size_t N) {
    if (!Has(N)) Shortage();
}

uint8_t TPGByteReader::U8() {
    Need(1);
    return m_buf[m_pos++];
}

uint16_t TPGByteReader::U16LE() {
    Need(2);
    const uint16_t V = LoadU16LE(m_buf.data() + m_pos);
    m_pos += 2;
    return V;
}

uint32_t TPGByteReader::U32LE() {
    Need(4);
    const uint32_t V = LoadU32LE(m_buf.data() + m_pos);
    m_pos += 4;
    return V;
}

uint16_t TPGByteReader::U16BE() {
    Need(2);
    const uint16_t V = LoadU16BE(m_buf.data() + m_pos);
    m_pos += 2;
    return V;
}

uint32_t TPGByteReader::U32BE() {
    Need(4);
    const uint32_t V = LoadU32BE(m_buf.data() + m_pos);
    m_pos += 4;
    return V;
}

void TPGByteReader::Bytes(void* Dest, size_t N) {
    if (ReadSome(Dest, N) != N) Shortage();
}

size_t TPGByteReader::ReadSome(void* Dest, size_t N) {
    auto* D = static_cast<uint8_t*>(Dest);
    size_t Done = 0;
    size_t Here = m_end - m_pos < N ? m_end - m_pos : N;
    if (Here) std::memcpy(D, m_buf.data() + m_pos, Here);
    m_pos += Here;
    Done = Here;
    if (Done == N) return Done;
    if (N - Done >= m_chunk) {
        // Large blocks bypass the buffer.
        int64_t Got = m_stream.Read(D + Done, static_cast<int64_t>(N - Done));
        if (Got > 0) {
            Done += static_cast<size_t>(Got);
            m_streamPos += Got;
        }
        return Done;
    }
    Has(N - Done);
    Here = m_end - m_pos < N - Done ? m_end - m_pos : N - Done;
    if (Here) std::memcpy(D + Done, m_buf.data() + m_pos, Here);
    m_pos += Here;
    return Done + Here;
}

size_t TPGByteReader::ReadPieces(std::span<const std::span<uint8_t>> Pieces) {
    size_t Done = 0, I = 0;
    // ReadSome may refill the buffer within a piece, so it is looked at again before each one. If
    // pieces are left after the loop, the buffer is empty and the stream stands at the next unread
    // byte.
    for (; I < Pieces.size() && m_pos < m_end; ++I) {
        const size_t Got = ReadSome(Pieces[I].data(), Pieces[I].size());
        Done += Got;
        if (Got < Pieces[I].size()) return Done;
    }
    if (I == Pieces.size()) return Done;
    const int64_t Got = m_stream.ReadPieces(Pieces.subspan(I));
    if (Got > 0) {
        Done += size_t(Got);
        m_streamPos += Got;
    }
    return Done;
}

void TPGByteReader::Skip(uint64_t N) {
    uint64_t Here = m_end - m_pos < N ? m_end - m_pos : N;
    m_pos += static_cast<size_t>(Here);
    N -= Here;
    if (!N) return;
    // Past the buffer: the stream must really hold the bytes skipped.
    int64_t Target = m_streamPos + static_cast<int64_t>(N);
    if (Target > m_stream.Size()) {
        m_stream.Seek(0, soEnd);
        m_streamPos = m_stream.Position();
        Shortage();
    }
    m_streamPos = m_stream.Seek(Target, soBeginning);
}

void TPGByteReader::Sync() {
    int64_t Pos = Position();
    // Equal positions mean an empty buffer, which needs no seek.
    if (Pos != m_streamPos) {
        m_stream.Seek(Pos, soBeginning);
        m_streamPos = Pos;
        m_pos = m_end = 0;
    }
}
