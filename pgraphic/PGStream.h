#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// A byte stream: Read gives what there is, ReadBuffer insists on every byte.
class TStream {
public:
    virtual ~TStream() = default;

    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    void ReadBuffer(void* Buffer, int64_t Count);        // EReadError "Stream read error"
    void WriteBuffer(const void* Buffer, int64_t Count); // EWriteError "Stream write error"

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
    virtual int64_t Size();
};

// A file opened for reading (or created for writing). Unbuffered: every Read is one read(2),
// so large blocks go straight into the caller's memory.
class TFileStream : public TStream {
public:
    enum TMode { fmOpenRead, fmCreate };
    explicit TFileStream(const std::string& FileName, TMode Mode = fmOpenRead); // EFOpenError
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override;
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
    int FHandle = -1;
};

// Bytes in memory; grows on writes past its end.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> Data) : FData(std::move(Data)) {}
    TMemoryStream(const void* Data, size_t Count);

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }

    const std::vector<uint8_t>& Data() const { return FData; }
    std::vector<uint8_t>& Data() { return FData; }
    void Clear() {
        FData.clear();
        FPos = 0;
    }

private:
    std::vector<uint8_t> FData;
    int64_t FPos = 0;
};
