#include "lock/PasswordLock.h"

#include "platform/Input.h"
#include "platform/UserSettings.h"
#include "platform/providers/PasswordPrompt.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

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
    m_provider = std::make_unique<TModule>(providerPath, TModule::FromCopy);
    if (!m_provider->Loaded()) {
        m_problem = "Salasanamoduulia ei voi ladata: " + m_provider->Error();
        return;
    }
    m_verify = m_provider->Function<TVerifyScreenSavePwd>("VerifyScreenSavePwd");
    if (!m_verify) m_problem = "Salasanamoduulissa ei ole salasanan tarkistusta: " + providerPath;
}

TPasswordLock::~TPasswordLock() = default;

bool TPasswordLock::MayEnd(unsigned long saver) const {
    if (!m_locking) return true;
    const bool right = m_verify ? m_verify(saver) : AskScreenSaverPassword(saver, {}, m_problem);
    RetakeGrabs();
    return right;
}
