#include "PGStream.h"

#include "Exception.h"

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
    FHandle = Mode == fmCreate
                  ? ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                  : ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (FHandle < 0) {
        int Err = errno;
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(Err));
    }
    struct stat St {};
    if (Mode == fmOpenRead && ::fstat(FHandle, &St) == 0 && S_ISDIR(St.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(EISDIR));
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
    int64_t Done = 0;
    auto* P = static_cast<char*>(Buffer);
    while (Done < Count) {
        ssize_t N = ::read(FHandle, P + Done, static_cast<size_t>(Count - Done));
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) break;
        Done += N;
    }
    return Done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
    int64_t Done = 0;
    auto* P = static_cast<const char*>(Buffer);
    while (Done < Count) {
        ssize_t N = ::write(FHandle, P + Done, static_cast<size_t>(Count - Done));
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) break;
        Done += N;
    }
    return Done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int Whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t R = ::lseek(FHandle, static_cast<off_t>(Offset), Whence);
    if (R < 0) throw EStreamError(std::string("Seek failed: ") + std::strerror(errno));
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
