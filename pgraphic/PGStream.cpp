/*
 * Implements byte streams over a POSIX file descriptor and over memory, with shared helpers built
 * on their Read, Write and Seek. Plain reads and writes report how many bytes they moved, and
 * ReadBuffer and WriteBuffer turn a short count into an exception. The file stream reads small
 * requests through a read-ahead buffer, whose filled part ends exactly at the kernel's offset,
 * kept in m_offset. The caller's position is thus m_offset less the buffered bytes not yet handed
 * out, and every method that moves the kernel's offset must keep that true or empty the buffer.
 */
#include "PGStream.h"

#include "Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

int64_t TStream::ReadPieces(std::span<const std::span<uint8_t>> Pieces) {
    int64_t Done = 0;
    for (const std::span<uint8_t> Piece : Pieces) {
        const int64_t Got = Read(Piece.data(), int64_t(Piece.size()));
        if (Got > 0) Done += Got;
        // A short piece ends the read, so the bytes delivered have no gap; an empty piece is
        // simply passed.
        if (Got < int64_t(Piece.size())) break;
    }
    return Done;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
    // When this throws, part of the data may already be in Buffer and the position moved on.
    if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
    if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

// Finds the end by seeking there and then puts the position back.
int64_t TStream::Size() {
    int64_t Pos = Seek(0, soCurrent);
    int64_t End = Seek(0, soEnd);
    Seek(Pos, soBeginning);
    return End;
}

TFileStream::TFileStream(const std::string& FileName, TMode Mode) : m_fileName(FileName) {
    // Reading, O_NONBLOCK keeps the open of a FIFO from waiting for a writer; only a regular
    // file is read, and O_NONBLOCK is cleared once it is known to be one.
    m_handle = Mode == fmCreate
                   ? ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                   : ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // errno is saved at once, before a later call can change it.
    int Err = m_handle < 0 ? errno : 0;
    struct stat St {};
    if (Mode == fmOpenRead && Err == 0) {
        // Opening a directory for reading succeeds, so it is recognised only here.
        if (::fstat(m_handle, &St) != 0)
            Err = errno;
        else if (S_ISDIR(St.st_mode))
            Err = EISDIR;
        else if (!S_ISREG(St.st_mode))
            Err = ENOTSUP;
        else if (const int Flags = ::fcntl(m_handle, F_GETFL);
                 Flags < 0 || ::fcntl(m_handle, F_SETFL, Flags & ~O_NONBLOCK) != 0)
            Err = errno;
    }
    if (Err != 0) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // closed here.
        if (m_handle >= 0) ::close(m_handle);
        m_handle = -1;
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(Err));
    }
}

TFileStream::~TFileStream() {
    if (m_handle >= 0) ::close(m_handle);
}

namespace {

// Repeats read until Count bytes are in, as one call may give fewer. End of file and an error both
// end the loop, and the caller sees just a smaller count.
int64_t ReadFully(int Handle, uint8_t* P, int64_t Count) {
    int64_t Done = 0;
    while (Done < Count) {
        ssize_t N = ::read(Handle, P + Done, static_cast<size_t>(Count - Done));
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) break;
        Done += N;
    }
    return Done;
}

} // namespace

// Serves what the read-ahead holds first, then the rest from the file. With 100 bytes buffered and
// 150 asked for, 100 are copied, the buffer is refilled (if ReadAhead is above 50), 50 more are
// copied and m_aheadPos becomes 50.
int64_t TFileStream::Read(void* Buffer, int64_t Count) {
    if (Count <= 0) return 0;
    auto* P = static_cast<uint8_t*>(Buffer);
    const int64_t Here = std::min<int64_t>(Count, int64_t(m_aheadEnd - m_aheadPos));
    if (Here > 0) {
        std::memcpy(P, m_ahead.data() + m_aheadPos, size_t(Here));
        m_aheadPos += size_t(Here);
    }
    int64_t Done = Here;
    if (Done == Count) return Done;
    // A rest at least as large as the buffer goes directly into the caller's memory, sparing a
    // copy.
    if (Count - Done >= int64_t(ReadAhead)) {
        const int64_t Got = ReadFully(m_handle, P + Done, Count - Done);
        m_aheadPos = m_aheadEnd = 0; // used up, and no longer just before the kernel's offset
        m_offset += Got;
        return Done + Got;
    }
    // Allocated at the first small read, so a stream that never makes one does without it.
    if (m_ahead.empty()) m_ahead.resize(ReadAhead);
    const int64_t Got = ReadFully(m_handle, m_ahead.data(), int64_t(ReadAhead));
    m_offset += Got;
    m_aheadPos = 0;
    m_aheadEnd = size_t(Got);
    // Near the end of the file the refill may hold less than is still wanted.
    const int64_t More = std::min<int64_t>(Count - Done, Got);
    std::memcpy(P + Done, m_ahead.data(), size_t(More));
    m_aheadPos = size_t(More);
    return Done + More;
}

int64_t TFileStream::ReadPieces(std::span<const std::span<uint8_t>> Pieces) {
    int64_t Done = 0;
    size_t I = 0, At = 0; // the next byte goes to Pieces[I][At]
    const auto Advance = [&](size_t N) {
        Done += int64_t(N);
        // Passes every piece that N fills, empty ones included. With pieces of 10, 0 and 20 bytes,
        // N = 12 from the start ends at byte 2 of the third.
        while (I < Pieces.size() && N >= Pieces[I].size() - At) {
            N -= Pieces[I].size() - At;
            ++I;
            At = 0;
        }
        At += N;
    };
    // What the read-ahead holds comes first.
    while (I < Pieces.size() && m_aheadPos < m_aheadEnd) {
        const size_t N = std::min(Pieces[I].size() - At, m_aheadEnd - m_aheadPos);
        std::memcpy(Pieces[I].data() + At, m_ahead.data() + m_aheadPos, N);
        m_aheadPos += N;
        Advance(N);
    }
    if (I == Pieces.size()) return Done;
    m_aheadPos = m_aheadEnd = 0; // used up, and no longer just before the kernel's offset
    // readv takes a limited number of buffers per call (1024 on Linux), so a long list goes in
    // batches.
    constexpr size_t Batch = 256;
    while (I < Pieces.size()) {
        iovec Vectors[Batch];
        size_t Count = 0;
        for (size_t J = I; J < Pieces.size() && Count < Batch; ++J, ++Count) {
            // Only the first piece of a batch can be partly filled already.
            const size_t From = J == I ? At : 0;
            Vectors[Count] = {Pieces[J].data() + From, Pieces[J].size() - From};
        }
        const ssize_t Got = ::readv(m_handle, Vectors, int(Count));
        if (Got < 0 && errno == EINTR) continue;
        if (Got <= 0) break;
        m_offset += Got;
        // After a short read the next batch is built from the exact byte reached.
        Advance(size_t(Got));
    }
    return Done;
}

// Brings the kernel's offset back to the caller's position before a write, which would otherwise
// land too far on. At kernel offset 1000 with 300 bytes unread, it seeks to 700. With nothing
// unread the two already agree and no call is needed.
void TFileStream::DropReadAhead() {
    if (m_aheadPos == m_aheadEnd) {
        m_aheadPos = m_aheadEnd = 0;
        return;
    }
    const int64_t Pos = m_offset - int64_t(m_aheadEnd - m_aheadPos);
    m_aheadPos = m_aheadEnd = 0;
    if (::lseek(m_handle, static_cast<off_t>(Pos), SEEK_SET) < 0)
        throw EStreamError(std::string("Seek failed: ") + std::strerror(errno));
    m_offset = Pos;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
    DropReadAhead();
    int64_t Done = 0;
    auto* P = static_cast<const char*>(Buffer);
    while (Done < Count) {
        ssize_t N = ::write(m_handle, P + Done, static_cast<size_t>(Count - Done));
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) break;
        Done += N;
    }
    // Counts what was written even when the loop stopped early, so m_offset still matches the
    // kernel.
    m_offset += Done;
    return Done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    // Within the read-ahead (from its start to its end) the position moves without the kernel.
    const int64_t AheadStart = m_offset - int64_t(m_aheadEnd);
    // With m_offset 1000, 400 bytes buffered and 100 of them used, the buffer starts at 600 and
    // the caller is at 700; a seek to 650 just sets m_aheadPos to 50.
    const int64_t Current = m_offset - int64_t(m_aheadEnd - m_aheadPos);
    if (Origin == soCurrent && Offset == 0) return Current;
    if (Origin != soEnd && m_aheadEnd > 0) {
        const int64_t Target = Origin == soBeginning ? Offset : Current + Offset;
        if (Target >= AheadStart && Target <= m_offset) {
            m_aheadPos = size_t(Target - AheadStart);
            return Target;
        }
    }
    int64_t From = Offset;
    int Whence = SEEK_END;
    if (Origin == soBeginning) Whence = SEEK_SET;
    if (Origin == soCurrent) {
        // The kernel's offset is past the read-ahead: count from the caller's position.
        Whence = SEEK_SET;
        From = Current + Offset;
        if (From < 0) throw EStreamError(std::string("Seek failed: ") + std::strerror(EINVAL));
    }
    off_t R = ::lseek(m_handle, static_cast<off_t>(From), Whence);
    if (R < 0) throw EStreamError(std::string("Seek failed: ") + std::strerror(errno));
    // Emptied only once lseek has succeeded, so a failed seek leaves the caller's position as it
    // was.
    m_aheadPos = m_aheadEnd = 0;
    m_offset = R;
    return R;
}

int64_t TFileStream::Size() {
    struct stat St {};
    // fstat gives the size without moving the offset or losing the read-ahead.
    if (::fstat(m_handle, &St) == 0) return St.st_size;
    return TStream::Size();
}

TMemoryStream::TMemoryStream(const void* Data, size_t Count)
    : m_data(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Count) {}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
    // Negative when a seek went past the end; such a read gives 0 bytes.
    int64_t Avail = Size() - m_pos;
    if (Count <= 0 || Avail <= 0) return 0;
    int64_t N = Count < Avail ? Count : Avail;
    std::memcpy(Buffer, m_data.data() + m_pos, static_cast<size_t>(N));
    m_pos += N;
    return N;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0) return 0;
    // Writing 5 bytes at position 15 of a 10-byte stream grows it to 20, the gap included.
    if (m_pos + Count > Size()) m_data.resize(static_cast<size_t>(m_pos + Count));
    std::memcpy(m_data.data() + m_pos, Buffer, static_cast<size_t>(Count));
    m_pos += Count;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int64_t Base = Origin == soBeginning ? 0 : Origin == soCurrent ? m_pos : Size();
    int64_t P = Base + Offset;
    // Only a negative position is refused, before m_pos changes; one past the end is allowed.
    if (P < 0) throw EStreamError("Seek failed: negative position");
    m_pos = P;
    return m_pos;
}
