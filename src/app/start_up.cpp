#include "app/start_up.h"

#include "core/i18n.h"
#include "core/install_paths.h"
#include "app/main_window.h"
#include "app/message_dialog.h"
#include "app/pixmaps.h"
#include "files/metadata.h"
#include "view/editor_state.h"
#include "view/loading.h"
#include "view/status_line.h"

void open_main_window()
{
    // The working folder first, then the program's own pixmaps.
    push_pixmap_dir(pixmap_dir());
    push_pixmap_dir("./");
    bindtextdomain(LUMIVELL_DOMAIN, locale_dir().c_str());
    bind_textdomain_codeset(LUMIVELL_DOMAIN, "UTF-8");
    textdomain(LUMIVELL_DOMAIN);
    gtk_set_locale();
    // The command line is ignored: no toolkit option on it takes effect, and no file is opened.
    int argc = 1;
    gtk_init(&argc, nullptr);
    // The main loop's thread tells the user in dialogs; an export's worker collects instead.
    set_thread_reporter({show_report_as_dialog, nullptr});
    // Export Full Size carries EXIF and XMP over from a worker thread.
    start_metadata();
    init_editor_state();
    GtkWidget *window = build_main_window();
    editor.main_window = GTK_WINDOW(window);
    show_preview_radius();
    gtk_widget_show(window);
}

int start_up()
{
    open_main_window();
    gtk_main();
    return 0;
}
