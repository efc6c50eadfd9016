/*
 * Gives a test a directory that lives as long as its TTempDir object, and functions that write and
 * read whole files byte for byte. Paths made with operator/ are plain strings that can be handed
 * to either function.
 */
#pragma once
// A fresh directory under the temporary directory, removed with everything in it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

class TTempDir {
public:
    TTempDir() {
        // mkdtemp replaces the six X in place, so it needs a writable string.
        std::string Name =
            (std::filesystem::temp_directory_path() / "tuikelo-test-XXXXXX").string();
        if (!mkdtemp(Name.data())) throw std::runtime_error("mkdtemp failed");
        m_path = Name;
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    ~TTempDir() {
        // The error code keeps the destructor from throwing. Owner rights are added first because
        // a test may have taken them from the directory, which could then not be emptied.
        std::error_code Ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, Ec);
        std::filesystem::remove_all(m_path, Ec);
    }
    const std::string& Path() const { return m_path; }
    std::string operator/(std::string_view Name) const { return m_path + "/" + std::string(Name); }

private:
    std::string m_path;
};

// Makes missing parent folders and replaces the contents of an existing file.
inline void WriteBytes(const std::string& Path, std::string_view Bytes) {
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    std::ofstream(Path, std::ios::binary).write(Bytes.data(), std::streamsize(Bytes.size()));
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadBytes(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}
