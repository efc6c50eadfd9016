/*
 * Keeps bytes in zero-filled pages mapped for them alone. Append and ReadAll add only at m_size
 * and stop at m_capacity, while PopCharacter and Clear zero what they drop. The byte after the
 * text is therefore zero without being written, which CString relies on.
 */
#include "platform/SecretBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

TSecretBuffer::TSecretBuffer(std::size_t Capacity) : m_capacity(Capacity) {
    // Whole pages, with room for the NUL after the last byte.
    const long Page = sysconf(_SC_PAGESIZE);
    const std::size_t PageSize = Page > 0 ? std::size_t(Page) : 4096;
    // Rounds up to whole pages: with 4096-byte pages, a capacity of 1024 takes 4096 bytes and one
    // of 4096 takes 8192, because of the extra NUL.
    m_pageSize = (Capacity + 1 + PageSize - 1) / PageSize * PageSize;
    void* Mapped =
        mmap(nullptr, m_pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Mapped == MAP_FAILED) throw std::bad_alloc();
    m_data = static_cast<char*>(Mapped);
    // Neither in a core dump nor in a child made by fork.
    madvise(m_data, m_pageSize, MADV_DONTDUMP);
    madvise(m_data, m_pageSize, MADV_DONTFORK);
    m_locked = mlock(m_data, m_pageSize) == 0;
}

TSecretBuffer::~TSecretBuffer() {
    // Wiped while still locked, so that the pages cannot be swapped out with the bytes in them.
    explicit_bzero(m_data, m_pageSize);
    if (m_locked) munlock(m_data, m_pageSize);
    munmap(m_data, m_pageSize);
}

bool TSecretBuffer::Append(std::string_view Bytes) {
    // m_size never exceeds m_capacity, so this subtraction cannot wrap, as a sum of sizes could.
    if (Bytes.size() > m_capacity - m_size) return false;
    std::memcpy(m_data + m_size, Bytes.data(), Bytes.size());
    m_size += Bytes.size();
    return true;
}

bool TSecretBuffer::ReadAll(int Fd) {
    while (m_size < m_capacity) {
        const ssize_t Got = read(Fd, m_data + m_size, m_capacity - m_size);
        if (Got < 0 && errno == EINTR) continue;
        if (Got < 0) return false;
        if (Got == 0) break;
        m_size += std::size_t(Got);
    }
    return true;
}

void TSecretBuffer::PopCharacter() {
    // Back over continuation bytes (10xxxxxx) to the start of the last sequence.
    while (m_size > 0) {
        // For C3 A9, A9 is zeroed and the loop goes on; C3 is zeroed and ends it.
        const auto Byte = static_cast<unsigned char>(m_data[--m_size]);
        m_data[m_size] = 0;
        if ((Byte & 0xC0) != 0x80) break;
    }
}

void TSecretBuffer::Clear() {
    explicit_bzero(m_data, m_size);
    m_size = 0;
}

std::size_t TSecretBuffer::Characters() const {
    std::size_t Count = 0;
    for (std::size_t I = 0; I < m_size; ++I)
        if ((static_cast<unsigned char>(m_data[I]) & 0xC0) != 0x80) ++Count;
    return Count;
}
