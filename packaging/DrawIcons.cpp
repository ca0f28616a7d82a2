// orvix-icons: draws the desktop icon, the skin's vault emblem, as
// OUT/hicolor/<size>x<size>/apps/orvix.png for each size given, at build time.
//
//   orvix-icons OUT SIZE...
#include <cairo.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "skin/Art.h"

namespace {

// Owns an image surface and its context.
class CIconCanvas {
public:
    // The surface is declared before the context and so is initialised first, as cairo_create
    // needs it.
    explicit CIconCanvas(int size)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size)),
          m_cr(cairo_create(m_surface)) {}
    ~CIconCanvas() {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    // A copy would destroy the same surface and context a second time.
    CIconCanvas(const CIconCanvas&) = delete;
    CIconCanvas& operator=(const CIconCanvas&) = delete;

    cairo_t* Context() const { return m_cr; }
    cairo_surface_t* Surface() const { return m_surface; }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

// Creates every folder above the last slash but not the file name itself:
// "out/hicolor/48x48/apps/orvix.png" makes "out", "out/hicolor", "out/hicolor/48x48" and
// "out/hicolor/48x48/apps". The search starts at index 1 so that an absolute path does not yield
// an empty first folder.
bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        // An existing folder is fine: later sizes and repeated runs share the upper ones.
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "orvix-icons: cannot create %s: %s\n", part.c_str(),
                         std::strerror(errno));
            return false;
        }
    }
    return true;
}

bool DrawIcon(const std::string& out, int size) {
    const std::string name = std::to_string(size);
    const std::string path = out + "/hicolor/" + name + "x" + name + "/apps/orvix.png";
    if (!MakeFolders(path)) return false;
    CIconCanvas canvas(size);
    skin::DrawEmblem(canvas.Context(), 0, 0, size);
    cairo_surface_flush(canvas.Surface());
    // A surface that could not be created is also reported here, because cairo returns its error
    // status from the write.
    const cairo_status_t status = cairo_surface_write_to_png(canvas.Surface(), path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "orvix-icons: cannot write %s: %s\n", path.c_str(),
                     cairo_status_to_string(status));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: orvix-icons OUT SIZE...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // Text without a leading number becomes 0 in atoi and is refused here.
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "orvix-icons: bad size \"%s\"\n", argv[i]);
            return 2;
        }
        // Sizes are checked and drawn one by one, so icons before a failing size stay on disk.
        if (!DrawIcon(argv[1], size)) return 1;
    }
    return 0;
}
