#include "pointer_input.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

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

// Depth-first through the window tree: without a window manager toplevels are children of the root.
Window titled_below(Display *display, Window window, const char *title, Window except)
{
    char *name = nullptr;
    if (window != except && XFetchName(display, window, &name) && name) {
        const bool match = g_str_equal(name, title);
        XFree(name);
        if (match)
            return window;
    }
    Window root_return, parent_return, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root_return, &parent_return, &children, &count)) {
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
    XSync(display, False);
    return titled_below(display, DefaultRootWindow(display), title, GDK_WINDOW_XID(gtk_widget_get_window(own)));
}

bool focus_window(unsigned long window)
{
    Display *display = x_display();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    gdk_error_trap_push();
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    return gdk_error_trap_pop() == 0;
}

void type_control_q()
{
    Display *display = x_display();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode q = XKeysymToKeycode(display, XK_q);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, q, True, CurrentTime);
    XTestFakeKeyEvent(display, q, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XFlush(display);
}
