/*
 * Builds and runs the plug-in's modal dialog: a drawable preview, a selection toggle, a scale per
 * control, Use Faces, and the method with its Texture. Each control writes straight into the
 * caller's SoftenSettings and then invalidates the preview. The preview's handler reads the part
 * of the drawable it needs, retouches it with the faces learnt so far and draws the visible part,
 * tinted where selected when asked. DialogState carries the drawable and the caller's settings and
 * faces to that handler and lives on run_soften_dialog's stack while the dialog runs.
 */
#include "gimp/dialog.h"

#include <algorithm>
#include <vector>

#include <libgimp/gimpui.h>

#include "core/i18n.h"
#include "retouch/pipeline.h"
#include "skin/face_skin_model.h"
#include "gimp/drawable_pixels.h"
#include "gimp/plugin_names.h"
#include "gimp/preview_area.h"
#include "gimp/retouch.h"
#include "gimp/soften.h"

namespace {

constexpr int SCALE_WIDTH = 200;
constexpr int SPIN_WIDTH = 6;

struct DialogState {
    gint32 drawable;
    SoftenSettings *settings;
    DrawableFaces *faces;
};

guchar tinted(guchar value, int colour)
{
    // Blends the value towards the selection colour with weight SELECTED_ALPHA out of 255,
    // rounding to nearest through the + 127; a weight of 255 gives the colour, 0 leaves the value
    // unchanged.
    return guchar((colour * SELECTED_ALPHA + value * (255 - SELECTED_ALPHA) + 127) / 255);
}

// The retouched colours of the shown area with the picture's own alpha; selected pixels tinted in
// the selection colour when the selection is asked for, as the window shows it.
std::vector<guchar> shown_pixels(const GdkPixbuf *picture, const FullRetouchResult &retouched, const Area &read,
                                 const Area &shown, bool tint)
{
    const ImageView original = image_view(picture);
    const ImageView result = image_view(retouched.retouched.get());
    const int channels = original.channels;
    std::vector<guchar> pixels(std::size_t(shown.width) * std::size_t(shown.height) * std::size_t(channels));
    guchar *out = pixels.data();
    // `read` may be larger than `shown`; subtracting read's origin turns shown coordinates into
    // offsets in the retouched picture and in the selection plane, whose rows are read.width long.
    // Output is packed at shown.width * channels bytes a row, the stride given to
    // gimp_preview_draw_buffer.
    for (int y = shown.y - read.y; y < shown.y - read.y + shown.height; ++y)
        for (int x = shown.x - read.x; x < shown.x - read.x + shown.width; ++x, out += channels) {
            // Steps by the result's own channel count, which may differ from the original's;
            // alpha, when there is one, comes from the original.
            const guchar *colour = result.row(y) + x * result.channels;
            const bool selected = tint && retouched.selection[std::size_t(y) * std::size_t(read.width) + std::size_t(x)];
            out[0] = selected ? tinted(colour[0], SELECTION_COLOUR.r) : colour[0];
            out[1] = selected ? tinted(colour[1], SELECTION_COLOUR.g) : colour[1];
            out[2] = selected ? tinted(colour[2], SELECTION_COLOUR.b) : colour[2];
            if (channels == 4)
                out[3] = original.row(y)[x * 4 + 3];
        }
    return pixels;
}

// The faces' outlines drawn into the shown area's pixels.
void outline_faces(std::vector<guchar> &pixels, const Area &shown, int channels, const std::vector<FaceBox> &faces)
{
    // Wraps the vector's bytes without copying and with no destroy function, so drawing lands in
    // `pixels`, which keeps ownership.
    PixbufPtr view(gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, channels == 4, 8, shown.width,
                                            shown.height, shown.width * channels, nullptr, nullptr));
    if (view)
        draw_face_outlines(view.get(), faces, 1.0, -shown.x, -shown.y);
}

// The preview opens on the middle of the drawable, where a portrait's face is more likely than in
// its top-left corner; once, when the preview first knows its size.
void centre_preview(GtkWidget *preview, GtkAllocation *, gpointer drawable_id)
{
    // Disconnects itself first, so only the first size allocation moves the preview and later
    // scrolling is not reset; connected after the default handler, so the size is known. A
    // 3000-wide drawable in a 400-wide preview opens at x = 1300; a drawable narrower than the
    // preview gives 0.
    g_signal_handlers_disconnect_by_func(preview, gpointer(centre_preview), drawable_id);
    const gint32 drawable = GPOINTER_TO_INT(drawable_id);
    int width = 0;
    int height = 0;
    gimp_preview_get_size(GIMP_PREVIEW(preview), &width, &height);
    gimp_scrolled_preview_set_position(GIMP_SCROLLED_PREVIEW(preview),
                                       std::max(0, (gimp_drawable_width(drawable) - width) / 2),
                                       std::max(0, (gimp_drawable_height(drawable) - height) / 2));
}

// Under Use Faces the faces of the whole drawable, learnt on the first preview that needs them;
// a warning (no face detector) is shown then, once.
void learn_faces_once(DialogState &state)
{
    // Nothing is done without Use Faces or once faces are learnt; otherwise the whole drawable is
    // read, not just the preview's part, and any reports gathered are shown as one message.
    if (!state.settings->use_faces || state.faces->learnt)
        return;
    CollectedReports reports;
    if (PixbufPtr whole = read_pixels(state.drawable, drawable_area(state.drawable)))
        learn_drawable_faces(*state.faces, whole.get());
    if (!reports.text().empty())
        g_message("%s", reports.text().c_str());
}

void on_preview_invalidated(GimpPreview *preview, DialogState *state)
{
    // Faces are learnt before the retouch so that settings_faces can hand them to it.
    learn_faces_once(*state);
    Area shown;
    gimp_preview_get_position(preview, &shown.x, &shown.y);
    gimp_preview_get_size(preview, &shown.width, &shown.height);
    const SoftenSettings &settings = *state->settings;
    const Area read = preview_source_area(drawable_area(state->drawable), shown, settings);
    CollectedReports reports;
    PixbufPtr picture = read_pixels(state->drawable, read);
    FullRetouchResult retouched;
    if (picture) {
        FullRetouchRequest request = retouch_request(picture.get(), settings);
        request.want_selection = settings.show_selection;
        // The natural method's scales are shares of the whole drawable, not of the part read.
        request.natural_unit = drawable_settings(settings, drawable_area(state->drawable)).natural_unit;
        retouched = retouch_with_faces(request, settings_faces(settings, *state->faces));
    }
    // On failure the preview keeps what it last drew and any report is shown.
    if (!retouched.ok) {
        if (!reports.text().empty())
            g_message("%s", reports.text().c_str());
        return;
    }
    std::vector<guchar> pixels = shown_pixels(picture.get(), retouched, read, shown, settings.show_selection);
    const int channels = image_view(picture.get()).channels;
    // As the window shows them: each face used outlined while the selection is shown.
    if (settings.show_selection && settings.use_faces)
        outline_faces(pixels, shown, channels, state->faces->model.faces);
    gimp_preview_draw_buffer(preview, pixels.data(), shown.width * channels);
}

GtkObject *add_control(GtkTable *table, int row, const RetouchParameter &parameter, double *value,
                       GtkWidget *preview)
{
    GtkObject *adjustment = gimp_scale_entry_new(table, 0, row, dialog_label(_(parameter.label)).c_str(), SCALE_WIDTH,
                                                 SPIN_WIDTH, *value,
                                                 parameter.lower, parameter.upper, parameter.step, parameter.page,
                                                 parameter.digits, TRUE, 0, 0, nullptr, nullptr);
    // Handlers run in connection order, so the value is stored before the preview is invalidated
    // and redraws with it.
    g_signal_connect(adjustment, "value-changed", G_CALLBACK(gimp_double_adjustment_update), value);
    g_signal_connect_swapped(adjustment, "value-changed", G_CALLBACK(gimp_preview_invalidate), preview);
    return adjustment;
}

GtkWidget *controls_table(SoftenSettings &settings, GtkWidget *preview)
{
    // One row per control; gimp_scale_entry_new spreads a label, scale and spin button across the
    // three columns.
    GtkWidget *table = gtk_table_new(guint(CONTROL_COUNT), 3, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(table), 6);
    gtk_table_set_row_spacings(GTK_TABLE(table), 6);
    for (std::size_t i = 0; i < CONTROL_COUNT; ++i)
        add_control(GTK_TABLE(table), int(i), control_parameter(i), &settings.values[i], preview);
    return table;
}

// A check button that keeps `value` and redraws the preview.
GtkWidget *preview_toggle(GtkWidget *toggle, gboolean &value, GtkWidget *preview)
{
    // The button starts from the stored value; as in add_control, the value is updated before the
    // preview is invalidated.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), value);
    g_signal_connect(toggle, "toggled", G_CALLBACK(gimp_toggle_button_update), &value);
    g_signal_connect_swapped(toggle, "toggled", G_CALLBACK(gimp_preview_invalidate), preview);
    return toggle;
}

GtkWidget *selection_toggle(SoftenSettings &settings, GtkWidget *preview)
{
    GtkWidget *toggle = gtk_check_button_new_with_mnemonic(_("Show the skin _selection"));
    return preview_toggle(toggle, settings.show_selection, preview);
}

GtkWidget *use_faces_toggle(SoftenSettings &settings, GtkWidget *preview)
{
    GtkWidget *toggle =
        preview_toggle(gtk_check_button_new_with_label(_(USE_FACES.label)), settings.use_faces, preview);
    gimp_help_set_help_data(toggle, _(USE_FACES.tooltip), nullptr);
    return toggle;
}

void sensitise_texture(GtkToggleButton *natural, GtkObject *texture)
{
    gimp_scale_entry_set_sensitive(texture, gtk_toggle_button_get_active(natural));
}

// The method's check button and the Texture, insensitive for classic, made from their declarations.
GtkWidget *natural_controls(SoftenSettings &settings, GtkWidget *preview)
{
    GtkWidget *box = gtk_vbox_new(FALSE, 6);
    const RetouchParameter &method = retouch_parameter(ParameterId::method);
    GtkWidget *toggle = gtk_check_button_new_with_label(_(method.label));
    gimp_help_set_help_data(toggle, _(method.tooltip), nullptr);
    // gimp_toggle_button_update writes TRUE or FALSE into the gint32 method, so it holds 1 or 0,
    // the values settings_problem accepts.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), settings.method != 0);
    g_signal_connect(toggle, "toggled", G_CALLBACK(gimp_toggle_button_update), &settings.method);
    g_signal_connect_swapped(toggle, "toggled", G_CALLBACK(gimp_preview_invalidate), preview);
    gtk_box_pack_start(GTK_BOX(box), toggle, FALSE, FALSE, 0);
    GtkWidget *table = gtk_table_new(1, 3, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(table), 6);
    const RetouchParameter &texture = retouch_parameter(ParameterId::texture);
    GtkObject *adjustment = add_control(GTK_TABLE(table), 0, texture, &settings.texture, preview);
    gimp_help_set_help_data(GTK_WIDGET(GIMP_SCALE_ENTRY_SCALE(adjustment)), _(texture.tooltip), nullptr);
    gtk_box_pack_start(GTK_BOX(box), table, FALSE, FALSE, 0);
    // Connected after the toggle's own update, and called once now, so the Texture starts
    // sensitive only when the method's button is active.
    g_signal_connect(toggle, "toggled", G_CALLBACK(sensitise_texture), adjustment);
    sensitise_texture(GTK_TOGGLE_BUTTON(toggle), adjustment);
    return box;
}

} // namespace

bool run_soften_dialog(gint32 drawable, SoftenSettings &settings, DrawableFaces &faces)
{
    gimp_ui_init(PLUG_IN_BINARY, FALSE);
    GtkWidget *dialog = gimp_dialog_new(_("Soften Skin (Lumivell)"), PLUG_IN_ROLE, nullptr, GtkDialogFlags(0),
                                        gimp_standard_help_func, PLUG_IN_PROCEDURE, GTK_STOCK_CANCEL,
                                        GTK_RESPONSE_CANCEL, GTK_STOCK_OK, GTK_RESPONSE_OK, nullptr);
    gtk_dialog_set_alternative_button_order(GTK_DIALOG(dialog), GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL, -1);
    gimp_window_set_transient(GTK_WINDOW(dialog));

    GtkWidget *box = gtk_vbox_new(FALSE, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE, 0);

    // `state` is local: the dialog, and with it the preview's handler, is destroyed before this
    // function returns.
    DialogState state = {drawable, &settings, &faces};
    GtkWidget *preview = gimp_drawable_preview_new_from_drawable_id(drawable);
    gtk_box_pack_start(GTK_BOX(box), preview, TRUE, TRUE, 0);
    g_signal_connect(preview, "invalidated", G_CALLBACK(on_preview_invalidated), &state);
    g_signal_connect_after(preview, "size-allocate", G_CALLBACK(centre_preview), GINT_TO_POINTER(drawable));
    gtk_box_pack_start(GTK_BOX(box), selection_toggle(settings, preview), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), controls_table(settings, preview), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), use_faces_toggle(settings, preview), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), natural_controls(settings, preview), FALSE, FALSE, 0);

    gtk_widget_show_all(dialog);
    // Blocks until the dialog is answered; anything but OK, including closing the window, counts
    // as not chosen, though the controls have written into `settings` as they moved whatever the
    // answer.
    const bool chosen = gimp_dialog_run(GIMP_DIALOG(dialog)) == GTK_RESPONSE_OK;
    gtk_widget_destroy(dialog);
    return chosen;
}
