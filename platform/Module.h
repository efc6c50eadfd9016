#pragma once
// Shared-library modules loaded by full path at run time.
//
// The module directory is where the program's modules (the password provider and the
// password changer) live:
//   installed:  <directory of the executable>/../lib/tuikelo   (e.g. /usr/bin -> /usr/lib/tuikelo)
//   build tree: <directory of the executable>/../platform/providers
//               (build/app/tuikelo -> build/platform/providers)
// The first of the two that exists is taken; when neither does, the installed one is named.

#include <string>

std::string ModuleDirectory();

// The password provider module in the module directory. Its exports:
//   bool VerifyScreenSavePwd(unsigned long window)   asks for the screen-saver password
//       above the saver window; true for the right one
//   bool CheckScreenSavePwd(const char* password, size_t length)   whether the bytes are the
//       screen-saver password held since the module was loaded (no window)
//   const char* ScreenSavePwdProblem()   why no password can be checked; empty when it can
//   uint32_t PwdChangePasswordA(const char* section, unsigned long window, uint32_t, uint32_t)
//       lets the user set, change or remove it
inline constexpr char PasswordProviderName[] = "libtuikelo-password.so";
// The same rule for another executable's path (for tests).
std::string ModuleDirectoryFor(const std::string& ExecutablePath);

// A loaded module; unloaded when the object ends.
class TModule {
public:
    enum TLoad {
        FromFile, // mapped from the file, which must stay as it is while loaded
        FromCopy, // read once into memory and loaded from there: renaming, emptying or
                  // replacing the file afterwards changes nothing
    };

    // A module that fails to load leaves the object empty (Loaded() false, Error() says why).
    explicit TModule(const std::string& Path, TLoad Load = FromFile);
    ~TModule();
    TModule(const TModule&) = delete;
    TModule& operator=(const TModule&) = delete;

    bool Loaded() const { return m_handle != nullptr; }
    const std::string& Error() const { return m_error; }

    // The address of an export, or nullptr when the module has none of that name.
    void* Symbol(const char* Name) const;

    template <typename F> F Function(const char* Name) const {
        return reinterpret_cast<F>(Symbol(Name));
    }

private:
    void* m_handle = nullptr;
    std::string m_error;
};
