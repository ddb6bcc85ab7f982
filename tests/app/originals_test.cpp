// The opened photograph is never lost by accident: Save and Export Full Size propose a retouched
// name beside it, choosing the photograph itself asks a question of its own (Cancel by default),
// replacing the picture asks before unsaved work goes, and with no picture there is nothing to
// save or export.
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include "app/file_commands.h"
#include "app/save_chooser.h"
#include "app_fixture.h"
#include "pointer_input.h"
#include "view/edit_commands.h"
#include "view/picture_state.h"

namespace {

using OriginalsTest = AppTest;

// The two commands that write a retouched picture; the export is waited for.
struct WritingCommand {
    const char *what;
    std::function<void()> start;
};

const WritingCommand WRITING_COMMANDS[] = {
    {"Save", [] { click("save_button"); }},
    {"Export", [] { activate_keys(GDK_e, CONTROL); }},
};

void run_writing(const WritingCommand &command, const std::function<void()> &run)
{
    run();
    ASSERT_TRUE(wait_for_export()) << command.what << ": the export never ended";
}

// Presses Return, as a user does, in the chooser and then in whatever question comes over it.
struct ReturnPresser {
    gint64 deadline = g_get_monotonic_time() + gint64(CHOOSER_SECONDS * G_USEC_PER_SEC);
    GtkWidget *pressed_in = nullptr; // the window the last Return went to
    int presses = 0;
    bool timed_out = false;
};

gboolean press_return(gpointer data)
{
    auto *presser = static_cast<ReturnPresser *>(data);
    GtkWidget *chooser = shown_file_chooser();
    if (!chooser && presser->presses > 0)
        return FALSE;
    GtkWidget *question = chooser ? overwrite_question(chooser) : nullptr;
    if (g_get_monotonic_time() > presser->deadline) {
        presser->timed_out = true;
        for (GtkWidget *dialog : {question, chooser})
            if (dialog)
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        return chooser != nullptr;
    }
    GtkWidget *target = question ? question : chooser;
    if (!target || target == presser->pressed_in)
        return TRUE;
    // The chooser takes Return once it shows its proposal.
    gchar *proposal = target == chooser ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)) : nullptr;
    const bool waiting = target == chooser && !proposal;
    g_free(proposal);
    if (waiting)
        return TRUE;
    if (!type_return_into(target))
        return TRUE;
    presser->pressed_in = target;
    ++presser->presses;
    return TRUE;
}

// Return in the chooser, and again in the question that follows when the proposed file exists.
void press_return_through(const WritingCommand &command)
{
    ReturnPresser presser;
    run_driven(press_return, &presser, [&] { run_writing(command, command.start); });
    EXPECT_FALSE(presser.timed_out) << command.what;
    EXPECT_GE(presser.presses, 1) << command.what;
}

TEST_F(OriginalsTest, ReturnInEitherChooserWritesBesideTheOriginalAndLeavesItAsItWas)
{
    const std::string original = write_picture(make_photo(900, 600).get(), "camera-photo.jpg", "jpeg");
    const std::string bytes = file_contents(original);
    open_through_chooser(original);
    const std::string retouched = scratch_path("camera-photo-retouched.jpg");
    g_unlink(retouched.c_str());
    // Twice each: the second time the proposed file exists, and the replace question takes Return too.
    for (int round = 0; round < 2; ++round)
        for (const WritingCommand &command : WRITING_COMMANDS) {
            press_return_through(command);
            EXPECT_EQ(file_contents(original), bytes) << command.what << " round " << round;
            ASSERT_TRUE(g_file_test(retouched.c_str(), G_FILE_TEST_EXISTS)) << command.what;
            EXPECT_TRUE(shown_messages().empty()) << command.what;
        }
    // The export came last: the file is the full-size picture, and the status bar says so.
    PixbufPtr exported = read_picture(retouched);
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(exported.get()), 900);
    EXPECT_NE(status_text().find("Exported " + retouched + ": 900 × 600 pixels, "), std::string::npos)
        << status_text();
}

TEST_F(OriginalsTest, ProposedNamesLieBesideThePicture)
{
    struct Case {
        const char *picture;
        const char *proposed;
    };
    const Case cases[] = {
        {"/photos/portrait.JPG", "/photos/portrait-retouched.JPG"},
        {"/photos/holiday.pics/portrait.png", "/photos/holiday.pics/portrait-retouched.png"},
        {"/photos/scan.tiff", "/photos/scan-retouched.png"}, // the window cannot write TIFF
        {"/photos/animation.gif", "/photos/animation-retouched.png"},
        {"/photos/noname", "/photos/noname-retouched.png"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(retouched_name(c.picture), c.proposed) << c.picture;

    const std::string picture = write_photo("proposal.png", 300, 200);
    load_picture(picture);
    for (const WritingCommand &command : WRITING_COMMANDS) {
        ChooserAnswer answer{scratch_path("proposal-unsaved.png")};
        answer.accept = false;
        run_with_chooser(answer, command.start);
        EXPECT_EQ(answer.preset_seen, scratch_path("proposal-retouched.png")) << command.what;
    }
}

TEST_F(OriginalsTest, ChoosingTheOriginalAsksItsOwnQuestionAndCancelKeepsIt)
{
    const std::string original = write_picture(make_photo(1200, 900).get(), "own.jpg", "jpeg");
    const std::string link = scratch_path("link-to-own.jpg");
    g_unlink(link.c_str());
    ASSERT_EQ(symlink(original.c_str(), link.c_str()), 0);
    const std::string bytes = file_contents(original);
    load_picture(original);
    ASSERT_LT(editor.retouch.working_width, 1200);
    for (const std::string &chosen : {original, link})
        for (const WritingCommand &command : WRITING_COMMANDS) {
            ChooserAnswer answer{chosen};
            answer.replace = false;
            run_writing(command, [&] { run_with_chooser(answer, command.start); });
            EXPECT_TRUE(answer.overwrite_asked) << command.what << " " << chosen;
            const std::string shown = chosen == link ? "link-to-own.jpg" : "own.jpg";
            EXPECT_EQ(answer.question, "“" + shown + "” is the original photograph. Replace it?") << command.what;
            // Save's question also says that the copy is smaller.
            const bool says_smaller = answer.question_detail.find("smaller than the original's") != std::string::npos;
            EXPECT_EQ(says_smaller, std::string(command.what) == "Save") << answer.question_detail;
            EXPECT_FALSE(answer.timed_out);
            EXPECT_EQ(file_contents(original), bytes) << command.what << " " << chosen;
        }
    g_unlink(link.c_str());
}

// The question's default is Cancel: Return there keeps the original too.
TEST_F(OriginalsTest, ReturnInTheOriginalsQuestionCancels)
{
    const std::string original = write_photo("pressed.png", 300, 200);
    const std::string bytes = file_contents(original);
    load_picture(original);
    ChooserAnswer answer{original};
    answer.return_to_question = true;
    run_with_chooser(answer, [] { click("save_button"); });
    EXPECT_TRUE(answer.overwrite_asked);
    EXPECT_FALSE(answer.timed_out);
    EXPECT_EQ(file_contents(original), bytes);
}

TEST_F(OriginalsTest, ReplacingTheOriginalTakesTheSecondButton)
{
    const std::string original = write_photo("given-up.png", 300, 200);
    const std::string bytes = file_contents(original);
    load_picture(original);
    ChooserAnswer answer = save_through_chooser(original, true);
    EXPECT_NE(answer.question.find("original photograph"), std::string::npos) << answer.question;
    EXPECT_NE(file_contents(original), bytes);
}

// Painted masks (one stroke) and changed controls are the unsaved work.
void make_unsaved_work(bool paint)
{
    if (paint) {
        prepare_stroke_history();
        probmap_set(editor.retouch.add_mask, 4, 4, 1.0);
        probmap_set(editor.retouch.remove_mask, 4, 4, 0.0);
        record_stroke();
    } else {
        gtk_adjustment_set_value(adjustment_of("smoothing_spin"), 40);
    }
    ASSERT_TRUE(editor.unsaved_work);
}

TEST_F(OriginalsTest, OpeningAnotherPictureAsksBeforeDiscardingUnsavedWork)
{
    const std::string first = write_photo("worked-on.png", 200, 160);
    const std::string second = write_photo("next.png", 120, 90);
    for (const bool paint : {true, false}) {
        load_picture(first);
        make_unsaved_work(paint);
        QuestionAnswer cancel{GTK_RESPONSE_CANCEL};
        run_answering(cancel, [&] { open_through_chooser(second); });
        EXPECT_TRUE(cancel.asked) << paint;
        EXPECT_EQ(cancel.text, "Open another picture without saving?");
        EXPECT_EQ(editor.full_image_file, first) << "the work stays";
        if (paint) {
            EXPECT_EQ(probmap_get(editor.retouch.add_mask, 4, 4), 1.0);
        }

        // A dropped file or the command line's asks the same; agreeing opens it.
        QuestionAnswer agree{GTK_RESPONSE_ACCEPT};
        run_answering(agree, [&] { open_picture_file(second); });
        EXPECT_TRUE(agree.asked);
        EXPECT_EQ(editor.full_image_file, second);
        EXPECT_FALSE(editor.unsaved_work);
    }
    // Without unsaved work nothing is asked.
    QuestionAnswer none{GTK_RESPONSE_CANCEL};
    run_answering(none, [&] { open_picture_file(first); });
    EXPECT_FALSE(none.asked);
    EXPECT_EQ(editor.full_image_file, first);
}

TEST_F(OriginalsTest, WorkChangedWhileAnExportRunsStaysUnsaved)
{
    load_picture(write_photo("busy.png", 400, 300));
    make_unsaved_work(true);
    ChooserAnswer during{scratch_path("busy-during.png")};
    // The change comes before the main loop can hear that the export ended.
    run_writing(WRITING_COMMANDS[1], [&] {
        run_with_chooser(during, [] {
            WRITING_COMMANDS[1].start();
            gtk_adjustment_set_value(adjustment_of("smoothing_spin"), 33);
        });
    });
    ASSERT_TRUE(during.answered);
    EXPECT_TRUE(editor.unsaved_work) << "the change is not in the file";
    ChooserAnswer after{scratch_path("busy-after.png")};
    run_writing(WRITING_COMMANDS[1], [&] { run_with_chooser(after, WRITING_COMMANDS[1].start); });
    EXPECT_FALSE(editor.unsaved_work);
}

// A drop of the file on the window, as the toolkit hands it over.
void drop_file(const std::string &path)
{
    gchar *uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    const std::string list = std::string(uri) + "\r\n";
    g_free(uri);
    GtkSelectionData data = {};
    data.target = data.type = gdk_atom_intern_static_string("text/uri-list");
    data.format = 8;
    data.display = gdk_display_get_default();
    data.data = reinterpret_cast<guchar *>(const_cast<char *>(list.c_str()));
    data.length = gint(list.size());
    // A drop from within this program: finishing it sends nothing to another client.
    GdkDragContext *context = gdk_drag_context_new();
    context->protocol = GDK_DRAG_PROTO_NONE;
    g_signal_emit_by_name(editor.main_window, "drag-data-received", context, 10, 10, &data, 0u, guint(GDK_CURRENT_TIME));
    g_object_unref(context);
}

TEST_F(OriginalsTest, DroppedPictureOpensAfterAskingAboutUnsavedWork)
{
    const std::string first = write_photo("before-drop.png", 200, 160);
    const std::string dropped = write_photo("dropped.png", 120, 90);
    load_picture(first);
    make_unsaved_work(true);
    QuestionAnswer cancel{GTK_RESPONSE_CANCEL};
    run_answering(cancel, [&] {
        drop_file(dropped);
        pump_until([&] { return cancel.asked; });
    });
    EXPECT_TRUE(cancel.asked);
    EXPECT_EQ(editor.full_image_file, first);
    QuestionAnswer agree{GTK_RESPONSE_ACCEPT};
    run_answering(agree, [&] {
        drop_file(dropped);
        pump_until([&] { return editor.full_image_file == dropped; });
    });
    EXPECT_TRUE(agree.asked);
    EXPECT_EQ(editor.full_image_file, dropped);
    EXPECT_EQ(editor.full_width, 120);
}

bool commands_sensitive()
{
    bool all = true;
    bool any = false;
    for (const char *name : {"save_item", "save_as_item", "save_button", "export_item", "export_button"}) {
        const bool sensitive = gtk_widget_is_sensitive(window_widget(name));
        all = all && sensitive;
        any = any || sensitive;
    }
    EXPECT_EQ(all, any) << "all or none";
    return all;
}

TEST_F(OriginalsTest, WithNoPictureThereIsNothingToSaveOrExport)
{
    EXPECT_FALSE(commands_sensitive()) << "at start";
    load_picture(write_photo("real.png", 160, 120));
    EXPECT_TRUE(commands_sensitive());
    const std::string fake = scratch_path("fake.jpg");
    write_text(fake, "not a photograph\n");
    open_through_chooser(fake);
    ASSERT_EQ(shown_messages().size(), 1u);
    close_message_dialogs();
    EXPECT_EQ(editor.retouch.working_width, BLANK_WIDTH) << "the blank state";
    EXPECT_FALSE(commands_sensitive()) << "after a failed Open";
    // Neither the keys nor the handlers write the blank picture.
    for (const WritingCommand &command : WRITING_COMMANDS) {
        ChooserAnswer answer{scratch_path("blank-written.jpg")};
        run_with_chooser(answer, command.start);
        EXPECT_FALSE(answer.answered) << command.what;
    }
    EXPECT_FALSE(g_file_test(scratch_path("blank-written.jpg").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(OriginalsTest, TitleNamesThePictureAndMarksUnsavedWork)
{
    auto title = [] { return std::string(gtk_window_get_title(editor.main_window)); };
    EXPECT_EQ(title(), "Lumivell");
    const std::string picture = write_photo("photo.png", 200, 150);
    load_picture(picture);
    EXPECT_EQ(title(), "photo.png — Lumivell");
    make_unsaved_work(false);
    EXPECT_EQ(title(), "photo.png* — Lumivell");
    save_through_chooser(scratch_path("photo-saved.png"));
    EXPECT_EQ(title(), "photo.png — Lumivell");
    EXPECT_NE(status_text().find("Saved " + scratch_path("photo-saved.png") + ": "), std::string::npos)
        << status_text();
    make_unsaved_work(true);
    EXPECT_EQ(title(), "photo.png* — Lumivell");
    QuestionAnswer agree{GTK_RESPONSE_ACCEPT};
    run_answering(agree, [&] { open_picture_file(scratch_path("missing.png")); });
    close_message_dialogs();
    EXPECT_EQ(title(), "Lumivell");
}

// Every control the retouch takes marks the work unsaved, so that an export running meanwhile
// cannot mark it saved.
TEST_F(OriginalsTest, EveryRetouchControlMarksTheTitle)
{
    const std::string picture = write_photo("photo.png", 200, 150);
    const std::pair<const char *, void (*)()> changes[] = {
        {"smoothing", [] { gtk_adjustment_set_value(adjustment_of("smoothing_spin"), 40); }},
        {"natural", [] { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(window_widget("natural_button")), TRUE); }},
        {"texture", [] { gtk_adjustment_set_value(adjustment_of("texture_spin"), 40); }},
    };
    for (const auto &[name, change] : changes) {
        load_picture(picture);
        EXPECT_EQ(std::string(gtk_window_get_title(editor.main_window)), "photo.png — Lumivell") << name;
        change();
        EXPECT_EQ(std::string(gtk_window_get_title(editor.main_window)), "photo.png* — Lumivell") << name;
    }
}

TEST_F(OriginalsTest, OpenChooserStartsInTheLastFolderWithThePictureFilter)
{
    const std::string folder = scratch_path("last-folder");
    g_mkdir(folder.c_str(), 0700);
    const std::string picture = write_photo("last-folder/there.png", 80, 60);
    open_through_chooser(picture);
    EXPECT_EQ(editor.last_folder, folder);
    ChooserAnswer answer{picture};
    answer.accept = false;
    run_with_chooser(answer, [] { click("open_button"); });
    EXPECT_EQ(answer.folder_seen, folder);
    ASSERT_EQ(answer.filters_seen.size(), 2u);
    EXPECT_EQ(answer.filters_seen[1], "All files");
}

// Types the path into the Open chooser's location entry, as after "/" or Ctrl+L, and presses
// Return there.
struct TypedPath {
    std::string path;
    gint64 deadline = g_get_monotonic_time() + gint64(CHOOSER_SECONDS * G_USEC_PER_SEC);
    bool typed = false;
    gint64 pressed_at = 0; // 0 until Return is pressed
    bool timed_out = false;
};

// Two seconds for the chooser to take the typed path; then it is typed again.
constexpr gint64 TYPING_RETRY = 2 * G_USEC_PER_SEC;

// The widget inside the chooser that answers the location keys ("/", "~", Ctrl+L).
GtkWidget *location_widget(GtkWidget *widget)
{
    if (g_signal_lookup("location-popup", G_OBJECT_TYPE(widget)))
        return widget;
    GtkWidget *found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList *child = children; child && !found; child = child->next)
            found = location_widget(GTK_WIDGET(child->data));
        g_list_free(children);
    }
    return found;
}

gboolean type_path(gpointer data)
{
    auto *typing = static_cast<TypedPath *>(data);
    GtkWidget *chooser = shown_file_chooser();
    if (!chooser)
        return !typing->pressed_at;
    const gint64 now = g_get_monotonic_time();
    if (now > typing->deadline) {
        typing->timed_out = true;
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        return TRUE;
    }
    // Typed only once the chooser shows the folder it starts in, which it checks first.
    gchar *folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    const bool ready = folder && gtk_widget_get_realized(chooser);
    g_free(folder);
    if (!ready || !focus_window(x_window_of(chooser)))
        return TRUE;
    if (typing->pressed_at && now - typing->pressed_at > TYPING_RETRY)
        typing->typed = false;
    if (!typing->typed) {
        GtkWidget *inner = location_widget(chooser);
        if (!inner)
            return TRUE;
        g_signal_emit_by_name(inner, "location-popup", typing->path.c_str());
        typing->typed = true;
        typing->pressed_at = 0;
        return TRUE;
    }
    if (!typing->pressed_at && type_return_into(chooser))
        typing->pressed_at = now;
    return TRUE;
}

TEST_F(OriginalsTest, OpenChooserTakesATypedPath)
{
    const std::string picture = write_photo("typed-in-chooser.png", 90, 70);
    TypedPath typing{picture};
    run_driven(type_path, &typing, [] { click("open_button"); });
    EXPECT_FALSE(typing.timed_out);
    EXPECT_EQ(editor.full_image_file, picture);
}

} // namespace
