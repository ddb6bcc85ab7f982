/*
 * Drives the X server directly through XTEST and Xlib, on the display GDK already has open. It
 * sends fake pointer motion, button and key events, finds other clients' windows by title, and
 * reads, resizes and focuses them. Each sending function flushes the connection, so the event
 * reaches the server before the caller pumps the GTK main loop and waits for the program's
 * reaction. The title lookup syncs first and then walks the whole window tree from the root.
 */
#include "pointer_input.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <string>

namespace {

Display *x_display()
{
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

} // namespace

void move_pointer_to(GtkWidget *widget, int x, int y)
{
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &origin_x, &origin_y);
    // The server takes root coordinates, so the point relative to the widget's GDK window is
    // offset by that window's origin; screen -1 means the current screen. For a widget without its
    // own window, the caller adds the allocation's x and y.
    XTestFakeMotionEvent(x_display(), -1, origin_x + x, origin_y + y, CurrentTime);
    XFlush(x_display());
}

void press_button(unsigned int number)
{
    XTestFakeButtonEvent(x_display(), number, True, CurrentTime);
    XFlush(x_display());
}

void release_button(unsigned int number)
{
    XTestFakeButtonEvent(x_display(), number, False, CurrentTime);
    XFlush(x_display());
}

namespace {

// The title as the toolkit gives it in UTF-8 (_NET_WM_NAME), else the window's name.
std::string utf8_title(Display *display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string title;
    // The length is counted in 32-bit units. A property of another type or format is not used, and
    // the legacy name is tried instead.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success && data && format == 8)
        title.assign(reinterpret_cast<char *>(data), count);
    if (data)
        XFree(data);
    char *name = nullptr;
    // XFetchName reads WM_NAME. It is reached only when _NET_WM_NAME gave no text.
    if (title.empty() && XFetchName(display, window, &name) && name)
        title = name;
    if (name)
        XFree(name);
    return title;
}

// Depth-first through the window tree: without a window manager toplevels are children of the root.
Window titled_below(Display *display, Window window, const char *title, Window except)
{
    // Only the excepted window itself is skipped; its children are still searched.
    if (window != except && utf8_title(display, window) == title)
        return window;
    Window root_return, parent_return, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root_return, &parent_return, &children, &count)) {
        // Stops at the first match, in depth-first order.
        for (unsigned int i = 0; i < count && !found; ++i)
            found = titled_below(display, children[i], title, except);
        if (children)
            XFree(children);
    }
    return found;
}

} // namespace

unsigned long find_other_toplevel_titled(const char *title, GtkWidget *own)
{
    Display *display = x_display();
    // The round trip makes sure this connection's queued requests are processed before the tree is
    // read.
    XSync(display, False);
    return titled_below(display, DefaultRootWindow(display), title, GDK_WINDOW_XID(gtk_widget_get_window(own)));
}

bool focus_window(unsigned long window)
{
    Display *display = x_display();
    XWindowAttributes attributes;
    // Focusing a window that is not viewable fails, so callers retry in a pump loop until it is
    // mapped.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    // The sync makes any error from XSetInputFocus arrive before the pop, so the result belongs to
    // this request rather than being reported later.
    gdk_error_trap_push();
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    return gdk_error_trap_pop() == 0;
}

unsigned long x_window_of(GtkWidget *widget)
{
    // Any widget of a window gives the same id. The toplevel must be realised, or it has no GDK
    // window.
    return GDK_WINDOW_XID(gtk_widget_get_window(gtk_widget_get_toplevel(widget)));
}

void resize_window(unsigned long window, int width, int height)
{
    // Only requests the size; callers poll window_size until the server reports it.
    XResizeWindow(x_display(), window, width, height);
    XFlush(x_display());
}

bool window_size(unsigned long window, int &width, int &height)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x_display(), window, &attributes))
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

void type_return()
{
    Display *display = x_display();
    // The keycode comes from the server's current keymap, so the same code works whatever the
    // layout.
    const KeyCode key = XKeysymToKeycode(display, XK_Return);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);
}

void type_control_q()
{
    Display *display = x_display();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode q = XKeysymToKeycode(display, XK_q);
    // Control is held around the press and release of q, as a user types the accelerator.
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, q, True, CurrentTime);
    XTestFakeKeyEvent(display, q, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XFlush(display);
}
