// The one editor state that every handler of the window reads and writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "retouch/preview_buffers.h"
#include "skin/face_detection.h"
#include "skin/point_list.h"
#include "view/mask_history.h"

// The canvas background, the blank picture and (at alpha 127) the skin overlay colour.
constexpr Rgba BACKGROUND_COLOUR = {97, 157, 171, 255};

constexpr int BLANK_WIDTH = 640;
constexpr int BLANK_HEIGHT = 480;

struct ExportJob;          // app/export_command.h
struct ExactPreviewWorker; // view/exact_preview.cpp

// The controls' values when the window starts: their initial values, except that the distortion
// bound is 22.0, a shade under the control's 5 per cent of 442.
constexpr ParameterValues window_start_values()
{
    ParameterValues values{};
    for (const RetouchParameter &parameter : RETOUCH_PARAMETERS)
        values[std::size_t(parameter.id)] = parameter.initial;
    values[std::size_t(ParameterId::distortion)] = 22.0 * 100 / 442;
    return values;
}

// A point of the picture as fractions of its width and height, 0.5 its middle.
struct PicturePoint {
    double x = 0.5;
    double y = 0.5;
};

struct EditorState {
    // The retouch inputs and outputs at the working size.
    PreviewBuffers retouch;
    // The retouch controls' values, as the controls show them; the stages take their settings.
    ParameterValues parameters = window_start_values();

    PixbufPtr full_image;     // the picture as loaded; never retouched or rotated
    std::string full_image_file;    // the file it was read from; empty for the blank picture
    std::string full_image_profile; // base64 RGB colour profile of its pixels, or ""
    PixbufPtr display_buffer; // RGB back buffer of the canvas, display_width x display_height
    int full_width = 1280;
    int full_height = 960;
    int display_width = BLANK_WIDTH;
    int display_height = BLANK_HEIGHT;
    int image_offset_x = 0; // canvas position of the zoomed picture's top-left corner
    int image_offset_y = 0;

    double zoom_factor = 1.0; // canvas pixels per working pixel
    // A point of the picture (fractions of its size) to bring to the middle of the view once the
    // canvas has its new size; set by a zoom, a turn or a rebuild.
    PicturePoint pending_centre;
    bool centre_pending = false;
    int show_transformed = 0;
    int show_skin_selection = 0;
    int saved_show_skin_selection = 0; // while the threshold slider is held down
    double applied_speed_up = 4.0;     // the speed-up the working picture was last built with
    int quarter_turns = 0;             // clockwise turns of the working picture since the load
    int add_skin_mode = 1;             // 1: strokes add skin, 0: strokes remove it
    // Painted masks or retouch controls changed since the last save; Quit asks before losing them.
    bool unsaved_work = false;
    unsigned work_changes = 0; // counts the changes, so that a copy can tell whether it has the last
    MaskHistory mask_history; // undo and redo of strokes, since the working picture was last built

    std::string last_folder; // where the Open chooser starts: the folder of the last picture opened

    std::shared_ptr<ExportJob> export_job; // the Export Full Size at work, or null

    // Show Transformed's exact picture (view/exact_preview.h).  Every run of stage B makes a new
    // version of the retouch inputs; the exact picture belongs to the version it was made for
    // (0: none).
    std::uint64_t retouch_version = 1;
    std::uint64_t exact_version = 0;
    std::uint64_t requested_version = 0;
    PixbufPtr exact_picture;
    bool display_stale = false; // something new to show: the next expose recomposes
    std::shared_ptr<ExactPreviewWorker> exact_worker;

    // "Use Faces": whether it is on; the face detector, opened from face_cascade on first use
    // (null after its data file was found missing, which is reported once); and the skin model
    // learnt from the faces of faces_picture, the working picture it was learnt from (a
    // reference, so that a new working picture is never taken for it).
    bool use_faces = false;
    std::string face_cascade = LUMIVELL_FACE_CASCADE;
    FaceFinderPtr face_finder;
    bool face_finder_opened = false;
    PixbufPtr faces_picture;
    FaceSkinModel face_model;
    const FaceSkinModel *selection_faces = nullptr; // what the last stage A learnt from, or null

    // The pointer stroke in progress: its outline in working-image pixels (no storage while no
    // stroke is in progress) and its first and latest canvas points.
    PointList stroke_points;
    int stroke_start_x = 0;
    int stroke_start_y = 0;
    int stroke_last_x = 0;
    int stroke_last_y = 0;

    // Widgets the handlers need; the toolkit owns them.
    GtkWindow *main_window = nullptr;
    GtkWidget *canvas = nullptr;
    GtkWidget *configured_canvas = nullptr;
    GtkWidget *canvas_scroller = nullptr;
    GtkWidget *show_skin_button = nullptr;
    GtkWidget *add_skin_button = nullptr;
    GtkWidget *original_button = nullptr;
    GtkAdjustment *speed_adjustment = nullptr;
    GtkWidget *statusbar = nullptr;
    GtkWidget *show_transformed_item = nullptr; // the View menu's check items, which follow the
    GtkWidget *show_skin_item = nullptr;        //   toolbar's buttons
    GtkWidget *add_skin_item = nullptr;         // the Edit menu's painting modes
    GtkWidget *remove_skin_item = nullptr;
    GtkWidget *undo_item = nullptr; // the Edit menu's items, sensitive while there is a stroke to
    GtkWidget *redo_item = nullptr; // undo or redo
    std::vector<GtkWidget *> picture_commands; // Save, Save As and Export: insensitive with no picture
};

extern EditorState editor;

// True when a picture file has been opened; false in the blank state.
bool picture_loaded();

// The colour into columns 0 .. width - 1 and rows 0 .. height - 1; has_alpha picks the 3- or
// 4-byte pixel step and whether the fourth byte receives alpha.
void fill_pixbuf_rect(GdkPixbuf *image, int red, int green, int blue, int alpha, int width, int height,
                      int has_alpha);

// A new RGB image filled with the background colour, or null after reporting.
PixbufPtr new_background_image(int width, int height);

// The control value of one retouch parameter.
double &editor_parameter(ParameterId id);
// The stages' settings for the controls' values.
RetouchSettings editor_settings();

// A new version of the retouch inputs: the exact picture of Show Transformed is out of date.
// Whatever changes an input calls it (a control, the masks, a turn, a rebuild, a load); running a
// stage again on the same inputs does not, so the exact picture made for them stays current.
void retouch_inputs_changed();

// The two stages of the retouch, run on the editor's buffers with its settings; stage A with the
// working picture's own skin model while "Use Faces" is on, learnt on its first run for that
// picture.  False when a stage could not run (reported).
bool update_skin_selection();
bool update_transformed_image();
