#pragma once
// The screen-saver password, kept as a salted slow hash only (libxcrypt: yescrypt, or
// SHA-512 where yescrypt is missing) in a file of its own beside the desktop settings store:
//   $XDG_CONFIG_HOME/tuikelo-platform/screensaver-password   (~/.config when unset or empty)
// The file is created with mode 0600 in a directory of mode 0700 and replaced atomically.
// It holds one line, the hash; the password itself is never written, logged or shown, and
// every buffer that held it is wiped after use.

#include <string>
#include <string_view>

std::string PasswordStorePath();

// The stored hash, or an empty string when none is stored or the file holds no hash of the
// two kinds.
std::string StoredPasswordHash();
bool PasswordStored();

// A fresh salted hash of Password ("$y$..." or "$6$...").
std::string HashPassword(std::string_view Password);

// Whether Password matches Hash (compared in constant time); false for an empty Hash.
bool PasswordMatches(std::string_view Password, const std::string& Hash);

// Stores the hash of Password in place of any earlier one; throws Exception when the file
// cannot be written.
void StorePassword(std::string_view Password);
// Removes the stored hash; throws Exception when the file exists and cannot be removed.
void RemovePassword();

// Bytes that are wiped when the object ends.
class TSecret {
public:
    TSecret() = default;
    explicit TSecret(std::string_view Text) : m_text(Text) {}
    ~TSecret();
    TSecret(const TSecret&) = delete;
    TSecret& operator=(const TSecret&) = delete;
    std::string_view View() const { return m_text; }
    bool Empty() const { return m_text.empty(); }

private:
    std::string m_text;
};
