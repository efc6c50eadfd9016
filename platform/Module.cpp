#include "platform/Module.h"

#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string ModuleDirectoryFor(const std::string& executablePath) {
    fs::path bin = fs::path(executablePath).parent_path();
    fs::path installed = (bin / ".." / "lib" / "tuikelo").lexically_normal();
    fs::path buildTree = (bin / ".." / "platform" / "providers").lexically_normal();
    std::error_code ec;
    if (fs::is_directory(installed, ec)) return installed.string();
    if (fs::is_directory(buildTree, ec)) return buildTree.string();
    return installed.string();
}

std::string ModuleDirectory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ModuleDirectoryFor(ec ? std::string() : exe.string());
}

TModule::TModule(const std::string& path) {
    // Only a full path: never a search through the library path.
    if (!path.empty() && path.front() == '/')
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

TModule::~TModule() {
    if (m_handle) dlclose(m_handle);
}

void* TModule::Symbol(const char* name) const {
    return m_handle ? dlsym(m_handle, name) : nullptr;
}
