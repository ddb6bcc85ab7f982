#include "app/start_up.h"

#include <cstdio>

#include "app/file_commands.h"
#include "app/remembered_settings.h"
#include "core/i18n.h"
#include "core/install_paths.h"
#include "app/main_window.h"
#include "app/message_dialog.h"
#include "app/pixmaps.h"
#include "files/metadata.h"
#include "view/editor_state.h"
#include "view/loading.h"
#include "view/picture_state.h"
#include "view/status_line.h"

namespace {

constexpr const char *USAGE =
    "Usage: lumivell [FILE]\nSoftens the skin in a portrait photograph; opens FILE when it is given (one "
    "picture at a time).\nThe toolkit's options (--display and the like) are taken too.\n";

} // namespace

void open_main_window()
{
    // The working folder first, then the program's own pixmaps.
    push_pixmap_dir(pixmap_dir());
    push_pixmap_dir("./");
    bindtextdomain(LUMIVELL_DOMAIN, locale_dir().c_str());
    bind_textdomain_codeset(LUMIVELL_DOMAIN, "UTF-8");
    textdomain(LUMIVELL_DOMAIN);
    gtk_set_locale();
    // Any toolkit options of the command line were taken off it already (gtk_parse_args).
    gtk_init(nullptr, nullptr);
    // The main loop's thread tells the user in dialogs; an export's worker collects instead.
    set_thread_reporter({show_report_as_dialog, nullptr});
    // Export Full Size carries EXIF and XMP over from a worker thread.
    start_metadata();
    init_editor_state();
    GtkWidget *window = build_main_window();
    editor.main_window = GTK_WINDOW(window);
    restore_settings();
    show_picture_state();
    show_preview_radius();
    gtk_widget_show(window);
}

CommandLine read_command_line(int argc, char **argv)
{
    CommandLine line;
    int first = 1;
    if (first < argc && (g_str_equal(argv[first], "--help") || g_str_equal(argv[first], "-h"))) {
        std::printf("%s", USAGE);
        line.help = true;
        return line;
    }
    // "--" ends the options: a file may be named like one.
    const bool options_ended = first < argc && g_str_equal(argv[first], "--");
    if (options_ended)
        ++first;
    const bool unknown_option = !options_ended && first < argc && argv[first][0] == '-' && argv[first][1];
    if (argc - first > 1 || unknown_option) {
        std::fprintf(stderr, "%s", USAGE);
        line.usage_error = true;
        return line;
    }
    if (argc - first == 1) {
        line.names_file = true;
        // A path relative to the working folder, or a URI as a file manager may pass it.
        GFile *file = g_file_new_for_commandline_arg(argv[first]);
        gchar *path = g_file_get_path(file);
        line.file = path ? path : "";
        g_free(path);
        g_object_unref(file);
    }
    return line;
}

int start_up(int argc, char **argv)
{
    // The toolkit takes its own options (--display and the like) off the command line first.
    gtk_parse_args(&argc, &argv);
    const CommandLine line = read_command_line(argc, argv);
    if (line.usage_error)
        return 2;
    if (line.help)
        return 0;
    open_main_window();
    // The window is on the screen first, so that the picture is fitted to its canvas.
    if (line.names_file)
        open_picture_file_later(line.file);
    gtk_main();
    return 0;
}
