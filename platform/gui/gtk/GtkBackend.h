#pragma once
// The window backend of the real program: undecorated GTK 3 windows that show the
// kernel's backing surfaces, with their input, the window manager's moves and resizes,
// message boxes and the native child slot for the web view.
//
// GDK's X11 backend is preferred wherever an X display is available (XWayland
// included), since the launcher places its own windows; on pure Wayland the compositor
// places them. The kernel's rectangle of a window follows what the window manager did
// with it: a move by the window manager (a drag, or a position it clamped) reaches the
// kernel as NativeMoved, a size it imposed as NativeResizeRequest.

#include <gtk/gtk.h>

#include <map>
#include <string>

#include "platform/gui/WindowBackend.h"

namespace gui {

class CGtkBackend final : public IWindowBackend {
public:
    // Opens the display; false with the reason when there is none. Call once, before
    // the first backend is built.
    static bool OpenDisplay(std::string* error);
    // The time stamp to present `window` with: the input's being handled, else the X
    // server's current time; 0 (which window managers take for a buggy client's) only
    // when there is neither.
    static guint32 UserTime(GtkWidget* window);
    // False on an X display that no window manager runs on.
    static bool HasWindowManager(GtkWidget* window);

    CGtkBackend();
    ~CGtkBackend() override;
    CGtkBackend(const CGtkBackend&) = delete;
    CGtkBackend& operator=(const CGtkBackend&) = delete;

    // The widget shown in native child `child` (the web view); the backend keeps a
    // reference until the child is destroyed or another widget replaces it.
    void SetNativeWidget(HWND child, GtkWidget* widget);
    // The GTK window of top-level window `wnd`, or null.
    GtkWidget* NativeWindow(HWND wnd) const;

    // IWindowBackend.
    uint64_t Now() override;
    void Pump() override;
    void Wait(uint64_t deadline) override;
    void Wake() override;
    SIZE ScreenSize() override;
    void CreateNative(HWND wnd, const RECT& rect, HWND owner) override;
    void DestroyNative(HWND wnd) override;
    void PlaceNative(HWND wnd, const RECT& rect) override;
    void ShowNative(HWND wnd, NativeShow show) override;
    void RaiseNative(HWND wnd) override;
    void SetTitle(HWND wnd, const std::string& text) override;
    void Present(HWND wnd, cairo_surface_t* surface, const RECT& dirty) override;
    int ScaleFactor(HWND wnd) override;
    void SetShape(HWND wnd, const cairo_region_t* region) override;
    void EnableNative(HWND wnd, bool enabled) override;
    void BeginMoveDrag(HWND wnd, int button, POINT screen, uint32_t time) override;
    void BeginResizeDrag(HWND wnd, int edge, int button, POINT screen, uint32_t time) override;
    void SetCursor(HWND wnd, LPARAM cursor) override;
    void OpenBox(uint64_t box, const std::string& text, const std::string& caption, UINT type,
                 bool modal) override;
    void PlaceNativeChild(HWND child, HWND top, const RECT& rect, bool visible) override;
    void DestroyNativeChild(HWND child) override;

private:
    struct Top;
    struct Child {
        GtkWidget* widget = nullptr;  // referenced
        HWND top = nullptr;
        RECT rect;
        bool visible = false;
    };

    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data);
    static gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer data);
    static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data);
    static gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer data);
    static gboolean OnKeyFirst(GtkWidget* widget, GdkEventKey* event, gpointer data);
    static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer data);
    static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer data);
    static gboolean OnFocusIn(GtkWidget* widget, GdkEventFocus* event, gpointer data);
    static gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer data);
    static void OnScaleChanged(GObject* object, GParamSpec* spec, gpointer data);
    static gboolean OnSettled(gpointer data);
    static gboolean OnDragHandedOver(gpointer data);

    Top* FindTop(HWND wnd) const;
    void TellKernelWhereItIs(Top& top);
    void ApplyChild(HWND child, Child& c);

    std::map<HWND, Top*> m_tops;
    std::map<HWND, Child> m_children;
    std::map<LPARAM, GdkCursor*> m_cursors;
};

}  // namespace gui
