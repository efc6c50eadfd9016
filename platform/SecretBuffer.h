#pragma once
// Bytes of a password: a fixed capacity in pages of their own, locked in memory (never written
// to swap), left out of core dumps, never moved by a reallocation, and wiped when cleared and
// when the buffer ends. A NUL always follows the bytes held. The lock keeps what is typed in
// one; the login password's helper program reads its standard input into one.

#include <cstddef>
#include <string_view>

class TSecretBuffer {
public:
    // Room for 256 characters of up to four bytes each.
    static constexpr std::size_t DefaultCapacity = 1024;

    // Raises std::bad_alloc when no pages can be mapped.
    explicit TSecretBuffer(std::size_t Capacity = DefaultCapacity);
    ~TSecretBuffer(); // wiped, unlocked, unmapped
    TSecretBuffer(const TSecretBuffer&) = delete;
    TSecretBuffer& operator=(const TSecretBuffer&) = delete;

    // Adds the bytes, or nothing when they do not fit (false then).
    bool Append(std::string_view Bytes);
    // Reads fd to its end, or until the buffer is full; false when it cannot be read.
    bool ReadAll(int Fd);
    // Removes the last character (a whole UTF-8 sequence).
    void PopCharacter();
    void Clear();

    std::string_view View() const { return {m_data, m_size}; }
    const char* CString() const { return m_data; }
    std::size_t Capacity() const { return m_capacity; }
    bool Full() const { return m_size == m_capacity; }
    std::size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    // The characters held (UTF-8 sequences), one dot each in the prompt.
    std::size_t Characters() const;
    // Whether the page could be locked in memory (a limit of locked memory may refuse it).
    bool Locked() const { return m_locked; }

private:
    char* m_data = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_pageSize = 0;
    std::size_t m_size = 0;
    bool m_locked = false;
};
