#include "platform/gui/gtk/GtkBackend.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

#include "platform/gui/Cursor.h"
#include "platform/gui/Kernel.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Metrics.h"
#include "platform/gui/TextConvert.h"

namespace gui {
namespace {

// How long after a placement request a window manager's answer that differs from it
// is taken for an answer to an earlier request still on its way, rather than a change
// the window manager made (a position it clamped, a size it imposed).
constexpr uint64_t kSettleMs = 300;

POINT RootPoint(double x, double y) {
    return {static_cast<LONG>(std::floor(x)), static_cast<LONG>(std::floor(y))};
}

GdkWindowEdge EdgeOf(int hit) {
    switch (hit) {
    case HTLEFT: return GDK_WINDOW_EDGE_WEST;
    case HTRIGHT: return GDK_WINDOW_EDGE_EAST;
    case HTTOP: return GDK_WINDOW_EDGE_NORTH;
    case HTTOPLEFT: return GDK_WINDOW_EDGE_NORTH_WEST;
    case HTTOPRIGHT: return GDK_WINDOW_EDGE_NORTH_EAST;
    case HTBOTTOM: return GDK_WINDOW_EDGE_SOUTH;
    case HTBOTTOMLEFT: return GDK_WINDOW_EDGE_SOUTH_WEST;
    default: return GDK_WINDOW_EDGE_SOUTH_EAST;
    }
}

struct OpenedBox {
    uint64_t id = 0;
    bool answered = false;
};

void AnswerBox(OpenedBox* box) {
    if (box->answered) return;
    box->answered = true;
    if (CKernel* k = CKernel::Get()) k->BoxClosed(box->id, IDOK);
}

}  // namespace

struct CGtkBackend::Top {
    CGtkBackend* backend = nullptr;
    HWND hwnd = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* fixed = nullptr;  // holds the native child
    RECT known;                  // the rectangle the kernel holds
    RECT requested;              // the last placement asked of the window manager
    uint64_t requestedAt = 0;
    RECT actual;                 // where the window manager last said the window is
    bool actualKnown = false;
    guint settle = 0;
    int resizeEdge = HTBOTTOMRIGHT;
    LPARAM cursor = 0;
    cairo_region_t* shape = nullptr;
};

bool CGtkBackend::OpenDisplay(std::string* error) {
    static int opened = -1;
    if (opened < 0) {
        // The launcher places its windows itself, which only X11 allows.
        gdk_set_allowed_backends("x11,*");
        opened = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    }
    if (!opened && error) *error = "Cannot open a display: no X11 or Wayland session is reachable";
    return opened == 1;
}

guint32 CGtkBackend::UserTime(GtkWidget* window) {
    const guint32 now = gtk_get_current_event_time();
    if (now != GDK_CURRENT_TIME) return now;
    GdkWindow* g = window ? gtk_widget_get_window(window) : nullptr;
    if (g && GDK_IS_X11_WINDOW(g)) return gdk_x11_get_server_time(g);
    return GDK_CURRENT_TIME;
}

bool CGtkBackend::HasWindowManager(GtkWidget* window) {
    GdkScreen* screen = window ? gtk_widget_get_screen(window) : gdk_screen_get_default();
    if (!screen || !GDK_IS_X11_SCREEN(screen)) return true;  // elsewhere the compositor is one
    const char* name = gdk_x11_screen_get_window_manager_name(screen);
    return name && std::string_view(name) != "unknown";
}

CGtkBackend::CGtkBackend() = default;

CGtkBackend::~CGtkBackend() {
    while (!m_children.empty()) DestroyNativeChild(m_children.begin()->first);
    while (!m_tops.empty()) DestroyNative(m_tops.begin()->first);
    for (auto& [id, cursor] : m_cursors) g_object_unref(cursor);
}

uint64_t CGtkBackend::Now() { return static_cast<uint64_t>(g_get_monotonic_time() / 1000); }

void CGtkBackend::Pump() {
    // Bounded, as GTK keeps some sources ready while it animates.
    for (int i = 0; i < 64 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

void CGtkBackend::Wait(uint64_t deadline) {
    guint timeout = 0;
    bool fired = false;
    if (deadline != kNoDeadline) {
        const uint64_t now = Now();
        if (deadline <= now) return;
        timeout = g_timeout_add(static_cast<guint>(std::min<uint64_t>(deadline - now, INT_MAX)),
                                [](gpointer data) -> gboolean {
                                    *static_cast<bool*>(data) = true;
                                    return G_SOURCE_REMOVE;
                                },
                                &fired);
    }
    g_main_context_iteration(nullptr, TRUE);
    if (timeout && !fired) g_source_remove(timeout);
}

void CGtkBackend::Wake() { g_main_context_wakeup(nullptr); }

SIZE CGtkBackend::ScreenSize() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return {0, 0};
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    return {g.width, g.height};
}

CGtkBackend::Top* CGtkBackend::FindTop(HWND wnd) const {
    auto it = m_tops.find(wnd);
    return it == m_tops.end() ? nullptr : it->second;
}

GtkWidget* CGtkBackend::NativeWindow(HWND wnd) const {
    Top* t = FindTop(wnd);
    return t ? t->window : nullptr;
}

void CGtkBackend::CreateNative(HWND wnd, const RECT& rect, HWND owner) {
    auto* t = new Top;
    t->backend = this;
    t->hwnd = wnd;
    t->known = t->requested = rect;
    t->requestedAt = Now();
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    t->window = w;
    GtkWindow* win = GTK_WINDOW(w);
    gtk_window_set_decorated(win, FALSE);
    gtk_widget_set_app_paintable(w, TRUE);
    GdkScreen* screen = gtk_widget_get_screen(w);
    // Under a compositor the shape's outside can be truly transparent.
    if (gdk_screen_is_composited(screen))
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(w, rgba);
    gtk_window_set_title(win, ToUtf8(GetAppTitle()).c_str());
    gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                 GDK_KEY_PRESS_MASK | GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
    if (Top* o = FindTop(owner)) {
        // Owned: kept above its owner and off the taskbar.
        gtk_window_set_transient_for(win, GTK_WINDOW(o->window));
        gtk_window_set_skip_taskbar_hint(win, TRUE);
        gtk_window_set_skip_pager_hint(win, TRUE);
    }
    t->fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(w), t->fixed);
    gtk_widget_show(t->fixed);

    GdkGeometry geometry{};
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_USER_POS);
    gtk_window_set_default_size(win, std::max(rect.Width(), 1), std::max(rect.Height(), 1));
    gtk_window_move(win, rect.left, rect.top);
    gtk_window_resize(win, std::max(rect.Width(), 1), std::max(rect.Height(), 1));

    g_signal_connect(w, "draw", G_CALLBACK(OnDraw), t);
    g_signal_connect(w, "button-press-event", G_CALLBACK(OnButton), t);
    g_signal_connect(w, "button-release-event", G_CALLBACK(OnButton), t);
    g_signal_connect(w, "motion-notify-event", G_CALLBACK(OnMotion), t);
    // After GTK's own handler, so that keys the web view takes stay with it; before it
    // while no child has the focus, as GTK's window bindings would take Tab, the arrows,
    // space and Enter for focus moves of their own.
    g_signal_connect(w, "key-press-event", G_CALLBACK(OnKeyFirst), t);
    g_signal_connect_after(w, "key-press-event", G_CALLBACK(OnKey), t);
    g_signal_connect(w, "delete-event", G_CALLBACK(OnDelete), t);
    g_signal_connect(w, "configure-event", G_CALLBACK(OnConfigure), t);
    g_signal_connect(w, "focus-in-event", G_CALLBACK(OnFocusIn), t);
    g_signal_connect(w, "window-state-event", G_CALLBACK(OnWindowState), t);
    g_signal_connect(w, "notify::scale-factor", G_CALLBACK(OnScaleChanged), t);
    gtk_widget_realize(w);
    m_tops[wnd] = t;
}

void CGtkBackend::DestroyNative(HWND wnd) {
    Top* t = FindTop(wnd);
    if (!t) return;
    m_tops.erase(wnd);
    for (auto& [child, c] : m_children)
        if (c.top == wnd && c.widget && gtk_widget_get_parent(c.widget)) {
            gtk_container_remove(GTK_CONTAINER(t->fixed), c.widget);
            c.top = nullptr;
        }
    if (t->settle) g_source_remove(t->settle);
    g_signal_handlers_disconnect_by_data(t->window, t);
    gtk_widget_destroy(t->window);
    if (t->shape) cairo_region_destroy(t->shape);
    delete t;
}

void CGtkBackend::PlaceNative(HWND wnd, const RECT& rect) {
    Top* t = FindTop(wnd);
    if (!t) return;
    t->known = rect;
    // The kernel taking over where the window manager put the window asks for nothing.
    if (t->actualKnown && rect == t->actual && t->requested == t->actual) return;
    t->requested = rect;
    t->requestedAt = Now();
    gtk_window_move(GTK_WINDOW(t->window), rect.left, rect.top);
    gtk_window_resize(GTK_WINDOW(t->window), std::max(rect.Width(), 1), std::max(rect.Height(), 1));
    for (auto& [child, c] : m_children)
        if (c.top == wnd) ApplyChild(child, c);  // kept inside the new size
}

void CGtkBackend::ShowNative(HWND wnd, NativeShow show) {
    Top* t = FindTop(wnd);
    if (!t) return;
    GtkWindow* win = GTK_WINDOW(t->window);
    switch (show) {
    case NativeShow::Hidden:
        gtk_widget_hide(t->window);
        break;
    case NativeShow::Minimized:
        gtk_window_iconify(win);
        break;
    case NativeShow::Normal:
    case NativeShow::Maximized:
        // The kernel has already given a maximised window its rectangle.
        gtk_window_deiconify(win);
        gtk_widget_show(t->window);
        gtk_window_present_with_time(win, UserTime(t->window));
        break;
    }
}

void CGtkBackend::RaiseNative(HWND wnd) {
    Top* t = FindTop(wnd);
    GdkWindow* g = t ? gtk_widget_get_window(t->window) : nullptr;
    if (g && gtk_widget_get_mapped(t->window)) gdk_window_raise(g);
}

void CGtkBackend::SetTitle(HWND wnd, const std::string& text) {
    // A window without text of its own goes by the application's title.
    if (Top* t = FindTop(wnd)) gtk_window_set_title(GTK_WINDOW(t->window), ToUtf8(text.empty() ? GetAppTitle() : text).c_str());
}

void CGtkBackend::Present(HWND wnd, cairo_surface_t*, const RECT& dirty) {
    // The draw handler reads the kernel's current surface, so only the area is needed.
    Top* t = FindTop(wnd);
    if (!t || dirty.Width() <= 0 || dirty.Height() <= 0) return;
    gtk_widget_queue_draw_area(t->window, dirty.left, dirty.top, dirty.Width(), dirty.Height());
}

int CGtkBackend::ScaleFactor(HWND wnd) {
    Top* t = FindTop(wnd);
    return t ? std::max(gtk_widget_get_scale_factor(t->window), 1) : 1;
}

void CGtkBackend::SetShape(HWND wnd, const cairo_region_t* region) {
    Top* t = FindTop(wnd);
    if (!t) return;
    if (t->shape) cairo_region_destroy(t->shape);
    t->shape = region ? cairo_region_copy(region) : nullptr;
    // The X server's shape (XShape on X11) for both what shows and what takes the pointer.
    gtk_widget_shape_combine_region(t->window, t->shape);
    gtk_widget_input_shape_combine_region(t->window, t->shape);
    gtk_widget_queue_draw(t->window);
}

void CGtkBackend::EnableNative(HWND wnd, bool enabled) {
    // The web view is a real widget: insensitive, it takes no pointer or keys.
    if (Top* t = FindTop(wnd)) gtk_widget_set_sensitive(t->fixed, enabled);
}

void CGtkBackend::BeginMoveDrag(HWND wnd, int button, POINT screen, uint32_t time) {
    Top* t = FindTop(wnd);
    if (!t) return;
    gtk_window_begin_move_drag(GTK_WINDOW(t->window), button, screen.x, screen.y, time);
    // The window manager keeps the release; the kernel hears of the drag's end once the
    // handler that started it has returned.
    g_idle_add(OnDragHandedOver, wnd);
}

void CGtkBackend::BeginResizeDrag(HWND wnd, int edge, int button, POINT screen, uint32_t time) {
    Top* t = FindTop(wnd);
    if (!t) return;
    t->resizeEdge = edge;
    gtk_window_begin_resize_drag(GTK_WINDOW(t->window), EdgeOf(edge), button, screen.x, screen.y, time);
    g_idle_add(OnDragHandedOver, wnd);
}

gboolean CGtkBackend::OnDragHandedOver(gpointer data) {
    if (CKernel* k = CKernel::Get()) k->NativeDragEnded(static_cast<HWND>(data));
    return G_SOURCE_REMOVE;
}

void CGtkBackend::SetCursor(HWND wnd, LPARAM cursor) {
    Top* t = FindTop(wnd);
    GdkWindow* g = t ? gtk_widget_get_window(t->window) : nullptr;
    if (!g || t->cursor == cursor) return;
    GdkCursor*& c = m_cursors[cursor];
    if (!c) {
        GdkDisplay* display = gtk_widget_get_display(t->window);
        POINT hot{0, 0};
        if (cairo_surface_t* image = GetCursorImage(cursor, &hot)) {
            c = gdk_cursor_new_from_surface(display, image, hot.x, hot.y);
            cairo_surface_destroy(image);
        } else {
            c = gdk_cursor_new_from_name(display, cursor == IDC_HAND ? "pointer" : "default");
        }
    }
    t->cursor = cursor;
    gdk_window_set_cursor(g, c);
}

void CGtkBackend::OpenBox(uint64_t box, const std::string& text, const std::string& caption, UINT,
                          bool modal) {
    GtkWindow* parent = nullptr;
    if (CKernel* k = CKernel::Get())
        if (Top* t = FindTop(k->ActiveWindow())) parent = GTK_WINDOW(t->window);
    // A box of a job that has closed its progress dialog belongs to the main window.
    if (!parent || !gtk_widget_get_visible(GTK_WIDGET(parent)))
        if (Top* t = FindTop(AfxGetMainWnd())) parent = GTK_WINDOW(t->window);
    // Server and transfer texts reach the box: plain text, never a format or markup.
    GtkWidget* dialog = gtk_message_dialog_new(parent, modal ? GTK_DIALOG_MODAL : GtkDialogFlags{},
                                               GTK_MESSAGE_INFO, GTK_BUTTONS_OK, nullptr);
    g_object_set(dialog, "text", ToUtf8(text).c_str(), "use-markup", FALSE, nullptr);
    gtk_window_set_title(GTK_WINDOW(dialog), ToUtf8(caption).c_str());
    // GTK places the box itself: over its owner, or in the middle of the screen.
    gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    if (!HasWindowManager(parent ? GTK_WIDGET(parent) : nullptr)) {
        // No window manager draws a title bar: the box draws its own, with the title.
        GtkWidget* bar = gtk_header_bar_new();
        gtk_header_bar_set_title(GTK_HEADER_BAR(bar), ToUtf8(caption).c_str());
        gtk_widget_show(bar);
        gtk_window_set_titlebar(GTK_WINDOW(dialog), bar);
    }
    auto* opened = new OpenedBox{box, false};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) {
                         AnswerBox(static_cast<OpenedBox*>(data));
                         gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     opened);
    // A box destroyed without an answer (its parent went) still answers, so that no
    // one waits for it forever.
    g_signal_connect_data(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                              AnswerBox(static_cast<OpenedBox*>(data));
                          }),
                          opened, [](gpointer data, GClosure*) { delete static_cast<OpenedBox*>(data); },
                          GConnectFlags{});
    if (modal) {
        // A box opened from a button press must not leave the press's implicit grab.
        if (GdkDisplay* display = gdk_display_get_default()) gdk_seat_ungrab(gdk_display_get_default_seat(display));
    }
    gtk_widget_show(dialog);
    gtk_window_present_with_time(GTK_WINDOW(dialog), UserTime(dialog));
}

void CGtkBackend::SetNativeWidget(HWND child, GtkWidget* widget) {
    Child& c = m_children[child];
    if (c.widget == widget) return;
    if (c.widget) {
        if (GtkWidget* p = gtk_widget_get_parent(c.widget)) gtk_container_remove(GTK_CONTAINER(p), c.widget);
        g_object_unref(c.widget);
    }
    c.widget = widget ? GTK_WIDGET(g_object_ref_sink(widget)) : nullptr;
    if (c.top) ApplyChild(child, c);
}

void CGtkBackend::PlaceNativeChild(HWND child, HWND top, const RECT& rect, bool visible) {
    Child& c = m_children[child];
    if (c.top != top && c.widget) {
        if (GtkWidget* p = gtk_widget_get_parent(c.widget)) gtk_container_remove(GTK_CONTAINER(p), c.widget);
    }
    c.top = top;
    c.rect = rect;
    c.visible = visible;
    ApplyChild(child, c);
}

void CGtkBackend::ApplyChild(HWND, Child& c) {
    Top* t = FindTop(c.top);
    if (!t || !c.widget) return;
    // Kept inside its window, or GTK would grow the window around it.
    const RECT& bounds = t->known;
    const int x = std::clamp<int>(c.rect.left, 0, std::max<int>(bounds.Width() - 1, 0));
    const int y = std::clamp<int>(c.rect.top, 0, std::max<int>(bounds.Height() - 1, 0));
    const int w = std::max(1, std::min<int>(c.rect.Width(), bounds.Width() - x));
    const int h = std::max(1, std::min<int>(c.rect.Height(), bounds.Height() - y));
    if (!gtk_widget_get_parent(c.widget)) gtk_fixed_put(GTK_FIXED(t->fixed), c.widget, x, y);
    else gtk_fixed_move(GTK_FIXED(t->fixed), c.widget, x, y);
    gtk_widget_set_size_request(c.widget, w, h);
    gtk_widget_set_visible(c.widget, c.visible);
}

void CGtkBackend::DestroyNativeChild(HWND child) {
    auto it = m_children.find(child);
    if (it == m_children.end()) return;
    if (GtkWidget* w = it->second.widget) {
        if (GtkWidget* p = gtk_widget_get_parent(w)) gtk_container_remove(GTK_CONTAINER(p), w);
        g_object_unref(w);
    }
    m_children.erase(it);
}

gboolean CGtkBackend::OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    Top& t = *static_cast<Top*>(data);
    CKernel* k = CKernel::Get();
    cairo_surface_t* surface = k ? k->Surface(t.hwnd) : nullptr;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (t.shape) {
        // Outside the shape: transparent where a compositor shows it.
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
        gdk_cairo_region(cr, t.shape);
        cairo_clip(cr);
    }
    if (surface) {
        cairo_set_source_surface(cr, surface, 0, 0);
    } else {
        cairo_set_source_rgb(cr, ((kUnpaintedFrameColour >> 16) & 0xFF) / 255.0,
                             ((kUnpaintedFrameColour >> 8) & 0xFF) / 255.0, (kUnpaintedFrameColour & 0xFF) / 255.0);
    }
    cairo_paint(cr);
    cairo_restore(cr);
    gtk_container_propagate_draw(GTK_CONTAINER(t.window), t.fixed, cr);
    return TRUE;
}

gboolean CGtkBackend::OnButton(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    Top& t = *static_cast<Top*>(data);
    // Events of the native child's own window are the native child's.
    if (event->window != gtk_widget_get_window(widget)) return FALSE;
    // The kernel counts double clicks itself, and the dialogs use the left button only.
    if (event->button != 1 || event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS) return TRUE;
    if (event->type == GDK_BUTTON_PRESS) t.resizeEdge = HTBOTTOMRIGHT;
    if (CKernel* k = CKernel::Get())
        k->InputPointer(event->type == GDK_BUTTON_PRESS ? CKernel::Pointer::Down : CKernel::Pointer::Up,
                        RootPoint(event->x_root, event->y_root), event->time);
    return TRUE;
}

gboolean CGtkBackend::OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
    if (event->window != gtk_widget_get_window(widget)) return FALSE;
    if (CKernel* k = CKernel::Get())
        k->InputPointer(CKernel::Pointer::Move, RootPoint(event->x_root, event->y_root), event->time);
    return TRUE;
}

gboolean CGtkBackend::OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    Top& t = *static_cast<Top*>(data);
    UINT vk = 0;
    switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: vk = VK_RETURN; break;
    case GDK_KEY_Escape: vk = VK_ESCAPE; break;
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_ISO_Left_Tab: vk = VK_TAB; break;  // Shift+Tab arrives as ISO_Left_Tab
    case GDK_KEY_space:
    case GDK_KEY_KP_Space: vk = VK_SPACE; break;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: vk = VK_UP; break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: vk = VK_DOWN; break;
    default: return FALSE;
    }
    const bool shift = (event->state & GDK_SHIFT_MASK) != 0 || event->keyval == GDK_KEY_ISO_Left_Tab;
    if (CKernel* k = CKernel::Get()) k->InputKey(t.hwnd, vk, shift);
    return TRUE;
}

gboolean CGtkBackend::OnKeyFirst(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
    if (focus && focus != widget) return FALSE;
    return OnKey(widget, event, data);
}

gboolean CGtkBackend::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    // The window manager's close request; the kernel decides, and never lets GTK destroy.
    if (CKernel* k = CKernel::Get()) k->InputCloseRequest(static_cast<Top*>(data)->hwnd);
    return TRUE;
}

gboolean CGtkBackend::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    Top& t = *static_cast<Top*>(data);
    t.actual = MakeRect(event->x, event->y, event->width, event->height);
    t.actualKnown = true;
    if (t.actual != t.requested && t.backend->Now() - t.requestedAt < kSettleMs) {
        // Possibly the answer to an earlier request: look again once requests settle.
        if (!t.settle) t.settle = g_timeout_add(kSettleMs, OnSettled, &t);
        return FALSE;
    }
    t.backend->TellKernelWhereItIs(t);
    return FALSE;
}

gboolean CGtkBackend::OnSettled(gpointer data) {
    Top& t = *static_cast<Top*>(data);
    t.settle = 0;
    const uint64_t since = t.backend->Now() - t.requestedAt;
    if (since < kSettleMs) {
        t.settle = g_timeout_add(static_cast<guint>(kSettleMs - since), OnSettled, &t);
        return G_SOURCE_REMOVE;
    }
    t.backend->TellKernelWhereItIs(t);
    return G_SOURCE_REMOVE;
}

void CGtkBackend::TellKernelWhereItIs(Top& t) {
    if (!t.actualKnown || t.actual == t.known) return;
    CKernel* k = CKernel::Get();
    if (!k) return;
    const HWND wnd = t.hwnd;
    const RECT actual = t.actual;
    const bool sized = actual.Width() != t.known.Width() || actual.Height() != t.known.Height();
    // Taken as it is: the kernel's placement back to this rectangle asks for nothing.
    t.requested = actual;
    if (sized) k->NativeResizeRequest(wnd, actual, t.resizeEdge);
    else k->NativeMoved(wnd, {actual.left, actual.top});
    // `t` may be gone: a handler can destroy its window when it moves.
}

gboolean CGtkBackend::OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
    Top& t = *static_cast<Top*>(data);
    CKernel* k = CKernel::Get();
    // The window manager gave the window the focus (a click, a task switch): the kernel
    // activates it, unless it is disabled and so takes no part.
    if (k && k->ActiveWindow() != t.hwnd && k->IsEnabledForInput(t.hwnd)) k->Activate(t.hwnd, WA_ACTIVE);
    return FALSE;
}

gboolean CGtkBackend::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    // Minimised or restored by the window manager (a taskbar, a shortcut): the kernel
    // follows, so that its own restore and its messages see the real state.
    if (!(event->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) return FALSE;
    const HWND wnd = static_cast<Top*>(data)->hwnd;
    CKernel* k = CKernel::Get();
    CWindowRecord* rec = k ? k->Find(wnd) : nullptr;
    if (!rec || !rec->visible) return FALSE;
    const bool iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (iconified != rec->minimized) k->ShowWindow(wnd, iconified ? SW_MINIMIZE : SW_RESTORE);
    return FALSE;
}

void CGtkBackend::OnScaleChanged(GObject*, GParamSpec*, gpointer data) {
    Top& t = *static_cast<Top*>(data);
    // The kernel redraws the whole window at the new resolution on its next round.
    if (CKernel* k = CKernel::Get()) k->NativeScaleChanged(t.hwnd);
    t.backend->Wake();
}

}  // namespace gui
