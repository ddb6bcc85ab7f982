// The Help menu: a pointer to the documentation and the about box.
#pragma once

#include <gtk/gtk.h>

// A new about dialog with version, name, notices, website, author, credits and logo; not shown.
GtkWidget *build_about_dialog();

void on_about_item_activate(GtkMenuItem *item, gpointer user_data);
void on_help_item_activate(GtkMenuItem *item, gpointer user_data);
