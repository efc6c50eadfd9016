#include "lock/PasswordLock.h"

#include <sys/stat.h>

#include <cerrno>

TPasswordLock::TPasswordLock(const std::string& ProviderPath) {
    const std::string StorePath = DesktopStorePath();
    struct stat St;
    // No store at all: no password, as before any was set.
    if (stat(StorePath.c_str(), &St) != 0 && errno == ENOENT) return;
    const std::optional<TStoredValue> Use = ReadScreenSaveUsePassword();
    if (!Use) {
        m_locking = true;
        m_problem = "Asetustiedostoa ei voi lukea: " + StorePath;
        return;
    }
    if (Use->kind != TStoredValue::Integer || Use->value == 0) return;
    m_locking = true;
    m_source = ReadScreenSavePasswordSource();
    // The login password is checked by a helper program, never by the provider.
    if (m_source == TPasswordSource::Login) return;
    m_provider = std::make_unique<TModule>(ProviderPath, TModule::FromCopy);
    if (!m_provider->Loaded()) {
        m_problem = "Salasanamoduulia ei voi ladata: " + m_provider->Error();
        return;
    }
    m_check = m_provider->Function<TCheckScreenSavePwd>("CheckScreenSavePwd");
    if (!m_check) {
        m_problem = "Salasanamoduulissa ei ole salasanan tarkistusta: " + ProviderPath;
        return;
    }
    // The hash the module read at its load: missing or unsafe, no password is right.
    if (const auto Problem = m_provider->Function<TScreenSavePwdProblem>("ScreenSavePwdProblem"))
        if (const char* Text = Problem(); Text && *Text) m_problem = Text;
}

TPasswordLock::~TPasswordLock() = default;

bool TPasswordLock::Matches(std::string_view Password) const {
    if (!m_check || !m_problem.empty()) return false;
    return m_check(Password.data(), Password.size());
}
