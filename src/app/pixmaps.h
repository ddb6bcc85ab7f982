// The interface pictures: a search list of folders, the most recently added first.
#pragma once

#include <string>

#include <gtk/gtk.h>

#include "core/pixel.h"

void push_pixmap_dir(const std::string &directory);

// The first "<folder>/<name>" on the search list that exists, or "" when none does.
std::string locate_pixmap_file(const char *filename);

// An image widget of the pixmap; an empty one (after a warning when the file is not found) when
// it cannot be had.  The widget argument is not consulted.
GtkWidget *load_pixmap_image(GtkWidget *widget, const char *filename);

// The pixmap as a pixbuf, or null after a warning (not found) or a message on standard error
// (found but unreadable).
PixbufPtr load_pixmap_pixbuf(const char *filename);
