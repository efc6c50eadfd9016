#include "PGByteReader.h"

#include "Exception.h"

#include <cstring>

TPGByteReader::TPGByteReader(TStream& Stream, size_t BufferSize, TShortage OnShortage)
    : FStream(Stream), FBuf(BufferSize ? BufferSize : 1), FChunk(BufferSize ? BufferSize : 1),
      FStreamPos(Stream.Position()), FOnShortage(std::move(OnShortage)) {}

TPGByteReader::~TPGByteReader() {
    try {
        Sync();
    } catch (...) {
    }
}

bool TPGByteReader::Has(size_t N) {
    if (FEnd - FPos >= N) return true;
    // Move what is left to the front and read the rest behind it.
    size_t Left = FEnd - FPos;
    if (Left) std::memmove(FBuf.data(), FBuf.data() + FPos, Left);
    FPos = 0;
    FEnd = Left;
    size_t Want = N > FChunk ? N : FChunk;
    if (FBuf.size() < Want) FBuf.resize(Want);
    while (FEnd < N) {
        int64_t Got = FStream.Read(FBuf.data() + FEnd, static_cast<int64_t>(FBuf.size() - FEnd));
        if (Got <= 0) break;
        FEnd += static_cast<size_t>(Got);
        FStreamPos += Got;
    }
    return FEnd >= N;
}

void TPGByteReader::Shortage() {
    if (FOnShortage) FOnShortage();
    throw EReadError("Stream read error");
}

void TPGByteReader::Need(size_t N) {
    if (!Has(N)) Shortage();
}

uint8_t TPGByteReader::U8() {
    Need(1);
    return FBuf[FPos++];
}

uint16_t TPGByteReader::U16LE() {
    Need(2);
    const uint16_t V = LoadU16LE(FBuf.data() + FPos);
    FPos += 2;
    return V;
}

uint32_t TPGByteReader::U32LE() {
    Need(4);
    const uint32_t V = LoadU32LE(FBuf.data() + FPos);
    FPos += 4;
    return V;
}

uint16_t TPGByteReader::U16BE() {
    Need(2);
    const uint16_t V = LoadU16BE(FBuf.data() + FPos);
    FPos += 2;
    return V;
}

uint32_t TPGByteReader::U32BE() {
    Need(4);
    const uint32_t V = LoadU32BE(FBuf.data() + FPos);
    FPos += 4;
    return V;
}

void TPGByteReader::Bytes(void* Dest, size_t N) {
    if (ReadSome(Dest, N) != N) Shortage();
}

size_t TPGByteReader::ReadSome(void* Dest, size_t N) {
    auto* D = static_cast<uint8_t*>(Dest);
    size_t Done = 0;
    size_t Here = FEnd - FPos < N ? FEnd - FPos : N;
    if (Here) std::memcpy(D, FBuf.data() + FPos, Here);
    FPos += Here;
    Done = Here;
    if (Done == N) return Done;
    if (N - Done >= FChunk) {
        // Large blocks bypass the buffer.
        int64_t Got = FStream.Read(D + Done, static_cast<int64_t>(N - Done));
        if (Got > 0) {
            Done += static_cast<size_t>(Got);
            FStreamPos += Got;
        }
        return Done;
    }
    Has(N - Done);
    Here = FEnd - FPos < N - Done ? FEnd - FPos : N - Done;
    if (Here) std::memcpy(D + Done, FBuf.data() + FPos, Here);
    FPos += Here;
    return Done + Here;
}

void TPGByteReader::Skip(uint64_t N) {
    uint64_t Here = FEnd - FPos < N ? FEnd - FPos : N;
    FPos += static_cast<size_t>(Here);
    N -= Here;
    if (!N) return;
    // Past the buffer: the stream must really hold the bytes skipped.
    int64_t Target = FStreamPos + static_cast<int64_t>(N);
    if (Target > FStream.Size()) {
        FStream.Seek(0, soEnd);
        FStreamPos = FStream.Position();
        Shortage();
    }
    FStreamPos = FStream.Seek(Target, soBeginning);
}

void TPGByteReader::Sync() {
    int64_t Pos = Position();
    if (Pos != FStreamPos) {
        FStream.Seek(Pos, soBeginning);
        FStreamPos = Pos;
        FPos = FEnd = 0;
    }
}
