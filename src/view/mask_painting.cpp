#include "view/mask_painting.h"

// Stroke painting needs the outline fill of the skin library; until it is wired in, the canvas
// takes the pointer events with the return values the toolkit expects and paints nothing.

gboolean on_da_button_press_event(GtkWidget *, GdkEventButton *, gpointer)
{
    return TRUE;
}

gboolean on_da_motion_notify_event(GtkWidget *, GdkEventMotion *, gpointer)
{
    return TRUE;
}

gboolean on_da_button_release_event(GtkWidget *, GdkEventButton *, gpointer)
{
    return FALSE;
}
