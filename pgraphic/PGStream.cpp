#include "PGStream.h"

#include "Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
    if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
    if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

int64_t TStream::Size() {
    int64_t Pos = Seek(0, soCurrent);
    int64_t End = Seek(0, soEnd);
    Seek(Pos, soBeginning);
    return End;
}

TFileStream::TFileStream(const std::string& FileName, TMode Mode) : FFileName(FileName) {
    // Reading, O_NONBLOCK keeps the open of a FIFO from waiting for a writer; only a regular
    // file is read, and O_NONBLOCK is cleared once it is known to be one.
    FHandle = Mode == fmCreate
                  ? ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                  : ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int Err = FHandle < 0 ? errno : 0;
    struct stat St {};
    if (Mode == fmOpenRead && Err == 0) {
        if (::fstat(FHandle, &St) != 0)
            Err = errno;
        else if (S_ISDIR(St.st_mode))
            Err = EISDIR;
        else if (!S_ISREG(St.st_mode))
            Err = ENOTSUP;
        else if (const int Flags = ::fcntl(FHandle, F_GETFL);
                 Flags < 0 || ::fcntl(FHandle, F_SETFL, Flags & ~O_NONBLOCK) != 0)
            Err = errno;
    }
    if (Err != 0) {
        if (FHandle >= 0) ::close(FHandle);
        FHandle = -1;
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(Err));
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

namespace {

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

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
    if (Count <= 0) return 0;
    auto* P = static_cast<uint8_t*>(Buffer);
    const int64_t Here = std::min<int64_t>(Count, int64_t(FAheadEnd - FAheadPos));
    if (Here > 0) {
        std::memcpy(P, FAhead.data() + FAheadPos, size_t(Here));
        FAheadPos += size_t(Here);
    }
    int64_t Done = Here;
    if (Done == Count) return Done;
    if (Count - Done >= int64_t(ReadAhead)) {
        const int64_t Got = ReadFully(FHandle, P + Done, Count - Done);
        FAheadPos = FAheadEnd = 0; // used up, and no longer just before the kernel's offset
        FOffset += Got;
        return Done + Got;
    }
    if (FAhead.empty()) FAhead.resize(ReadAhead);
    const int64_t Got = ReadFully(FHandle, FAhead.data(), int64_t(ReadAhead));
    FOffset += Got;
    FAheadPos = 0;
    FAheadEnd = size_t(Got);
    const int64_t More = std::min<int64_t>(Count - Done, Got);
    std::memcpy(P + Done, FAhead.data(), size_t(More));
    FAheadPos = size_t(More);
    return Done + More;
}

void TFileStream::DropReadAhead() {
    if (FAheadPos == FAheadEnd) {
        FAheadPos = FAheadEnd = 0;
        return;
    }
    const int64_t Pos = FOffset - int64_t(FAheadEnd - FAheadPos);
    FAheadPos = FAheadEnd = 0;
    if (::lseek(FHandle, static_cast<off_t>(Pos), SEEK_SET) < 0)
        throw EStreamError(std::string("Seek failed: ") + std::strerror(errno));
    FOffset = Pos;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
    DropReadAhead();
    int64_t Done = 0;
    auto* P = static_cast<const char*>(Buffer);
    while (Done < Count) {
        ssize_t N = ::write(FHandle, P + Done, static_cast<size_t>(Count - Done));
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) break;
        Done += N;
    }
    FOffset += Done;
    return Done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    // Within the read-ahead (from its start to its end) the position moves without the kernel.
    const int64_t AheadStart = FOffset - int64_t(FAheadEnd);
    const int64_t Current = FOffset - int64_t(FAheadEnd - FAheadPos);
    if (Origin == soCurrent && Offset == 0) return Current;
    if (Origin != soEnd && FAheadEnd > 0) {
        const int64_t Target = Origin == soBeginning ? Offset : Current + Offset;
        if (Target >= AheadStart && Target <= FOffset) {
            FAheadPos = size_t(Target - AheadStart);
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
    off_t R = ::lseek(FHandle, static_cast<off_t>(From), Whence);
    if (R < 0) throw EStreamError(std::string("Seek failed: ") + std::strerror(errno));
    FAheadPos = FAheadEnd = 0;
    FOffset = R;
    return R;
}

int64_t TFileStream::Size() {
    struct stat St {};
    if (::fstat(FHandle, &St) == 0) return St.st_size;
    return TStream::Size();
}

TMemoryStream::TMemoryStream(const void* Data, size_t Count)
    : FData(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Count) {}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
    int64_t Avail = Size() - FPos;
    if (Count <= 0 || Avail <= 0) return 0;
    int64_t N = Count < Avail ? Count : Avail;
    std::memcpy(Buffer, FData.data() + FPos, static_cast<size_t>(N));
    FPos += N;
    return N;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0) return 0;
    if (FPos + Count > Size()) FData.resize(static_cast<size_t>(FPos + Count));
    std::memcpy(FData.data() + FPos, Buffer, static_cast<size_t>(Count));
    FPos += Count;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int64_t Base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPos : Size();
    int64_t P = Base + Offset;
    if (P < 0) throw EStreamError("Seek failed: negative position");
    FPos = P;
    return FPos;
}
