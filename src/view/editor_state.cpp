/*
 * Holds the single editor state and helpers around it: blank background pictures, the
 * loaded-picture test, parameter access and the two retouch stages on the editor's buffers. While
 * Use Faces is on, stage A gets a face skin model learnt once per working picture. Every change of
 * inputs raises a version counter.
 */
#include "view/editor_state.h"

#include <cmath>

#include "skin/skin_classification.h"

EditorState editor;

PixbufPtr new_background_image(int width, int height)
{
    PixbufPtr image = new_image(width, height, false);
    if (image)
        fill_pixbuf_rect(image.get(), BACKGROUND_COLOUR.r, BACKGROUND_COLOUR.g, BACKGROUND_COLOUR.b,
                         BACKGROUND_COLOUR.a, width, height, 0);
    return image;
}

void fill_pixbuf_rect(GdkPixbuf *image, int red, int green, int blue, int alpha, int width, int height,
                      int has_alpha)
{
    const int step = has_alpha ? 4 : 3;
    const int rowstride = gdk_pixbuf_get_rowstride(image);
    guchar *pixels = gdk_pixbuf_get_pixels(image);
    for (int y = 0; y < height; ++y) {
        // Rows start rowstride bytes apart, which can exceed width times step; the ptrdiff_t cast
        // widens the multiplication.
        guchar *p = pixels + std::ptrdiff_t(y) * rowstride;
        for (int x = 0; x < width; ++x, p += step) {
            p[0] = guchar(red);
            p[1] = guchar(green);
            p[2] = guchar(blue);
            if (has_alpha)
                p[3] = guchar(alpha);
        }
    }
}

bool picture_loaded()
{
    return !editor.full_image_file.empty();
}

namespace {

// The blank picture has no faces: the detector is opened for the first picture that may have some
// (a remembered "Use Faces" is restored before any is opened).
const FaceSkinModel *working_face_model()
{
    GdkPixbuf *working = editor.retouch.working_image.get();
    if (!editor.use_faces || !working || !picture_loaded())
        return nullptr;
    // Opened at most once: a failed open leaves face_finder null with the flag set, so later calls
    // return null without retrying.
    if (!editor.face_finder_opened) {
        editor.face_finder = open_face_finder(editor.face_cascade);
        editor.face_finder_opened = true;
    }
    if (!editor.face_finder)
        return nullptr;
    // Relearnt only for a different working picture object; the reference held keeps that address
    // from passing to a new picture.
    if (editor.faces_picture.get() != working) {
        editor.face_model = picture_faces(editor.face_finder.get(), working);
        editor.faces_picture.reset(GDK_PIXBUF(g_object_ref(working)));
    }
    return &editor.face_model;
}

} // namespace

double &editor_parameter(ParameterId id)
{
    return editor.parameters[std::size_t(id)];
}

RetouchSettings editor_settings()
{
    return retouch_settings(editor.parameters);
}

void retouch_inputs_changed()
{
    ++editor.retouch_version;
}

bool update_skin_selection()
{
    editor.selection_faces = working_face_model();
    return update_skin_selection(editor_settings(), skin_model_with(editor.selection_faces), preview_pictures(editor.retouch),
                                 editor.retouch.threads);
}

bool update_transformed_image()
{
    return update_transformed_image(editor_settings(), preview_pictures(editor.retouch),
                                    editor.retouch.threads);
}
