#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// A byte stream: Read gives what there is, ReadBuffer insists on every byte.
class TStream {
public:
    virtual ~TStream() = default;

    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    // The next bytes spread over Pieces in their order, as Read would give one block of their
    // total size: fewer bytes than they hold only at the end of the data. A stream over a file
    // fills them all with one system call.
    virtual int64_t ReadPieces(std::span<const std::span<uint8_t>> Pieces);
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    void ReadBuffer(void* Buffer, int64_t Count);        // EReadError "Stream read error"
    void WriteBuffer(const void* Buffer, int64_t Count); // EWriteError "Stream write error"

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
    virtual int64_t Size();
};

// A file opened for reading (or created for writing). Small reads are served from a 64 KiB
// read-ahead, so that a decoder taking a kilobyte at a time does not pay a system call for
// each; reads of the read-ahead's size or more go straight into the caller's memory, and a
// seek within the read-ahead moves in it. Position is always the caller's position.
class TFileStream : public TStream {
public:
    enum TMode { fmOpenRead, fmCreate };
    explicit TFileStream(const std::string& FileName, TMode Mode = fmOpenRead); // EFOpenError
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t ReadPieces(std::span<const std::span<uint8_t>> Pieces) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override;
    const std::string& FileName() const { return m_fileName; }

private:
    static constexpr size_t ReadAhead = 64 * 1024;
    void DropReadAhead(); // the kernel's offset back at the caller's position
    std::string m_fileName;
    int m_handle = -1;
    std::vector<uint8_t> m_ahead; // bytes [m_aheadPos, m_aheadEnd) follow the caller's position
    size_t m_aheadPos = 0, m_aheadEnd = 0;
    int64_t m_offset = 0; // the kernel's file offset: just past the read-ahead
};

// Bytes in memory; grows on writes past its end.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> Data) : m_data(std::move(Data)) {}
    TMemoryStream(const void* Data, size_t Count);

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return static_cast<int64_t>(m_data.size()); }

    const std::vector<uint8_t>& Data() const { return m_data; }
    std::vector<uint8_t>& Data() { return m_data; }
    void Clear() {
        m_data.clear();
        m_pos = 0;
    }

private:
    std::vector<uint8_t> m_data;
    int64_t m_pos = 0;
};
