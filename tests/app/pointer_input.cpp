#include "pointer_input.h"

#include <X11/extensions/XTest.h>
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
