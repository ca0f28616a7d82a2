#include "ui/SkinLibrary.h"

#include <dlfcn.h>

namespace ui {

namespace {

std::string LastDlError() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

}  // namespace

void CSkinLibrary::CCloseLibrary::operator()(void* handle) const {
    if (handle) dlclose(handle);
}

bool CSkinLibrary::Load(const std::string& folder, ISkinHost* host, std::string& error) {
    Unload();
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += kSkinLibraryFile;
    // A name without a slash would be searched for along the library path.
    if (path.find('/') == std::string::npos) path = "./" + path;

    dlerror();
    std::unique_ptr<void, CCloseLibrary> handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!handle) {
        error = "Cannot load the skin library " + path + ": " + LastDlError();
        return false;
    }
    dlerror();
    auto factory = reinterpret_cast<SkinFactory>(dlsym(handle.get(), kSkinFactoryName));
    if (!factory) {
        error = "The skin library " + path + " has no " + kSkinFactoryName + " function";
        return false;
    }
    CMyBrush* brush = nullptr;
    const int version = factory(kSkinInterfaceVersion, host, &brush);
    if (version != kSkinInterfaceVersion) {
        // A brush of another interface cannot be trusted even to delete itself; a
        // library of another version makes none.
        error = "The skin library " + path + " has interface version " + std::to_string(version) +
                "; this launcher needs version " + std::to_string(kSkinInterfaceVersion);
        return false;
    }
    if (!brush) {
        error = "The skin library " + path + " did not create its brush";
        return false;
    }
    m_handle = std::move(handle);
    m_brush.reset(brush);
    return true;
}

void CSkinLibrary::Unload() {
    m_brush.reset();
    m_handle.reset();
}

}  // namespace ui
