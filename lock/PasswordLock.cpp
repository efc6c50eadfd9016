#include "lock/PasswordLock.h"

#include <sys/stat.h>

#include <cerrno>

TPasswordLock::TPasswordLock(const std::string& providerPath) {
    const std::string storePath = DesktopStorePath();
    struct stat st;
    // No store at all: no password, as before any was set.
    if (stat(storePath.c_str(), &st) != 0 && errno == ENOENT) return;
    const std::optional<TStoredValue> use = ReadScreenSaveUsePassword();
    if (!use) {
        m_locking = true;
        m_problem = "Asetustiedostoa ei voi lukea: " + storePath;
        return;
    }
    if (use->kind != TStoredValue::Integer || use->value == 0) return;
    m_locking = true;
    m_source = ReadScreenSavePasswordSource();
    // The login password is checked by a helper program, never by the provider.
    if (m_source == TPasswordSource::Login) return;
    m_provider = std::make_unique<TModule>(providerPath, TModule::FromCopy);
    if (!m_provider->Loaded()) {
        m_problem = "Salasanamoduulia ei voi ladata: " + m_provider->Error();
        return;
    }
    m_check = m_provider->Function<TCheckScreenSavePwd>("CheckScreenSavePwd");
    if (!m_check) {
        m_problem = "Salasanamoduulissa ei ole salasanan tarkistusta: " + providerPath;
        return;
    }
    // The hash the module read at its load: missing or unsafe, no password is right.
    if (const auto problem = m_provider->Function<TScreenSavePwdProblem>("ScreenSavePwdProblem"))
        if (const char* text = problem(); text && *text) m_problem = text;
}

TPasswordLock::~TPasswordLock() = default;

bool TPasswordLock::Matches(std::string_view password) const {
    if (!m_check || !m_problem.empty()) return false;
    return m_check(password.data(), password.size());
}
