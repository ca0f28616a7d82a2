#pragma once
// The skin library, loaded at run time from a folder: "Interface.dll" opened, its
// factory found, its interface version checked and its brush made. A library that
// cannot be used gives an error text naming the file, never a crash.

#include <memory>
#include <string>

#include "ui/SkinInterface.h"

namespace ui {

class CSkinLibrary {
public:
    CSkinLibrary() = default;
    ~CSkinLibrary() { Unload(); }
    CSkinLibrary(const CSkinLibrary&) = delete;
    CSkinLibrary& operator=(const CSkinLibrary&) = delete;

    // Loads `folder`/Interface.dll and makes its brush for `host`, which must outlive
    // this object. On failure returns false with the reason in `error`; a library
    // loaded before stays unloaded.
    bool Load(const std::string& folder, ISkinHost* host, std::string& error);
    // The brush is destroyed first, then the library is closed.
    void Unload();

    CMyBrush* Brush() const { return m_brush.get(); }
    bool IsLoaded() const { return m_brush != nullptr; }

private:
    struct CCloseLibrary {
        void operator()(void* handle) const;
    };
    // Declared before the brush so that it is destroyed after it.
    std::unique_ptr<void, CCloseLibrary> m_handle;
    std::unique_ptr<CMyBrush> m_brush;
};

}  // namespace ui
