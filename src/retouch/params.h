// The retouch parameters, declared once: the window's adjustments and the command-line
// options are both made from these records, and the stages' settings from their values by one
// builder, retouch_settings.
#pragma once

#include <array>
#include <iterator>

enum class ParameterId { threshold, smoothing, distortion, speed_up, method, texture };

// The retouch methods, by the value of ParameterId::method.
enum class RetouchMethod { classic, natural };

// The methods a control takes part in: the window and the GIMP dialog show it insensitive under
// the others.
enum class MethodsUsing { both, classic_only, natural_only };

// The method's names on the command line, by value.
inline constexpr const char *RETOUCH_METHOD_NAMES[] = {"classic", "natural", nullptr};

struct RetouchParameter {
    ParameterId id;
    const char *option;       // command-line long option, without "--"
    const char *label;        // the window's label (translated), or null for the speed-up
    const char *option_value; // the value's name in --help
    const char *option_help;  // one line for --help
    double initial;           // the control's value at start-up
    double lower;
    double upper;
    double step;
    double page;
    double page_size;
    double climb_rate;        // of the spin button
    int digits;               // of the spin button
    // The names of the values 0, 1, ... where the value is a choice rather than a number
    // (null-terminated), or null.
    const char *const *choices = nullptr;
    MethodsUsing used_by = MethodsUsing::both;
    const char *tooltip = nullptr; // of the window's and the GIMP dialog's control (translated)
};

// The float nearest to 0.1, as the distortion control's step, page and page size hold it.
constexpr double FLOAT_TENTH = double(0.1f);

inline constexpr RetouchParameter RETOUCH_PARAMETERS[] = {
    {ParameterId::threshold, "threshold", "Skin Detection\nThreshold", "T",
     "skin detection threshold, 0 to 100 (smaller selects more skin)", 50, 0, 100, 1, 1, 1, FLOAT_TENTH, 0},
    {ParameterId::smoothing, "smoothing", "Smoothing", "S",
     "classic method: amount of smoothing in pixels, 0 to 100", 10, 0, 100, 1, 10, 10, 1, 0, nullptr,
     MethodsUsing::classic_only,
     "This spin button controls the amount of smoothing \nmeasured in pixels. The larger the number, the "
     "more\nsmoothing will occur.\nThe spin button is connected to the slider to the left.\n"
     "It applies to the classic method only: the natural\nmethod takes its scales from the picture's size."},
    {ParameterId::distortion, "distortion", "Allowable Distortion\n", "D",
     "allowable distortion, 0 to 50 per cent of the largest colour distance", 5, 0, 50, FLOAT_TENTH,
     FLOAT_TENTH, FLOAT_TENTH, 1, 1},
    {ParameterId::speed_up, "speed-up", nullptr, "P",
     "preview speed-up: the smoothing radius is the smoothing divided by P", 4, 1, 16, 1, 1, 1, 1, 2},
    {ParameterId::method, "method", "Natural", "classic|natural",
     "retouch method: classic smooths the skin within its radius; natural evens blotches and redness "
     "and keeps the skin's texture",
     0, 0, 1, 1, 1, 0, 1, 0, RETOUCH_METHOD_NAMES, MethodsUsing::both,
     "Tick this to retouch naturally: blotches, redness\nand uneven tone are evened, while pores,\n"
     "freckles and fine texture stay as the Texture\nslider says, and the retouch fades out softly\n"
     "at the edge of the skin. Smoothing applies\nto the classic method only."},
    {ParameterId::texture, "texture", "Texture", "X",
     "natural method: the share of the skin's fine texture (pores, freckles, grain) kept, 0 to 100 per "
     "cent",
     85, 0, 100, 1, 10, 0, 1, 0, nullptr, MethodsUsing::natural_only,
     "How much of the skin's fine texture the natural\nmethod keeps: 100 keeps all pores, freckles and\n"
     "grain, 0 smooths them away. It applies to the\nnatural method only."},
};

constexpr int PARAMETER_COUNT = int(std::size(RETOUCH_PARAMETERS));

// Control values indexed by ParameterId, as the controls show them.
using ParameterValues = std::array<double, PARAMETER_COUNT>;

const RetouchParameter &retouch_parameter(ParameterId id);

// Whether the parameter is one of the first controls every front end has shown since the start
// (threshold, smoothing, distortion): the method and its controls came later, and callers that
// list arguments in order take them after the others.
constexpr bool first_control(const RetouchParameter &parameter)
{
    return parameter.label && parameter.id != ParameterId::method &&
           parameter.used_by != MethodsUsing::natural_only;
}

// Whether the control changes the retouch under the method.
constexpr bool takes_part(const RetouchParameter &parameter, RetouchMethod method)
{
    return parameter.used_by == MethodsUsing::both ||
           parameter.used_by ==
               (method == RetouchMethod::classic ? MethodsUsing::classic_only : MethodsUsing::natural_only);
}

// The parameter's default when the picture is retouched at its full resolution: the window's
// initial value, except the speed-up, which is 1 there (it only divides the smoothing radius).
constexpr double full_resolution_default(const RetouchParameter &parameter)
{
    return parameter.id == ParameterId::speed_up ? 1.0 : parameter.initial;
}

constexpr ParameterValues full_resolution_defaults()
{
    ParameterValues values{};
    for (const RetouchParameter &parameter : RETOUCH_PARAMETERS)
        values[std::size_t(parameter.id)] = full_resolution_default(parameter);
    return values;
}

// A retouch switch, off unless the user turns it on: the window's check button and the
// command-line flag are made from it.
struct RetouchSwitch {
    const char *option;      // command-line long option, without "--"
    const char *label;       // the check button of the window and the GIMP dialog (translated)
    const char *tooltip;     // the check button's tooltip (translated)
    const char *option_help; // one line for --help
};

// The skin colour of each picture learnt from its faces (a skin model of the picture's own).
inline constexpr RetouchSwitch USE_FACES = {
    "faces", "Use Faces",
    "Tick this to find the faces in the picture\nand learn the colour of its skin from them:\n"
    "walls, wood or clothes of a skin-like colour\nare then less often taken for skin, and darker\n"
    "or lighter skin is found better.\nWhile the skin selection is shown, each face\nused is outlined. "
    "Pictures without a frontal\nface keep the usual selection.",
    "learn each picture's skin colour from the faces in it, as the window's Use Faces does"};

// The natural method's scales, in units of the picture's shorter side / NATURAL_UNITS_PER_SIDE, so
// that a picture and its copy at any size get the same look.  The skin is split into a fine layer
// (finer than fine_sigma: pores, freckles, grain), a medium one (up to medium_sigma: blotches,
// redness) and a base; the medium layer is evened inside the skin, strong features surviving (the
// range follows the least spread of the skin within spread_floor, and corrections beyond `edge`
// spreads or on slopes of `slope` spreads per cell fade), and the fine one given back by the
// Texture.  The selection is soft: the smoothed skin probability through a smooth step `softness`
// either side of the threshold, holes narrower than twice `closing` closed, the weight eased
// `easing` inside the selection and feathered by feather_sigma.
constexpr double NATURAL_UNITS_PER_SIDE = 500;

// Chosen by measuring the look (tools/evaluate_look) on labelled portraits with Use Faces.
struct NaturalLook {
    double cell = 2; // the grid the layers are computed on
    double fine_sigma = 2;
    double medium_sigma = 12;
    double spread_sigma = 4; // where the skin's own spread is measured
    double range = 10;       // features this many times the spread survive the evening
    double spread_floor = 4; // the skin's spread is the least one measured this near
    double edge = 8;         // corrections this many times the skin's spread fade to a quarter
    double slope = 2;        // and so do those on slopes of this many spreads per cell
    double closing = 3;
    double easing = 4;
    double feather_sigma = 3.25;
    double softness = 0.25; // of the skin probability, 0 to 1
    double skin_radius = 3; // of the skin map's box mean; 0: SKIN_MAP_RADIUS working pixels, as classic
    // In levels: a pixel standing this far out of its base colour on every channel is moved a
    // quarter as far, so that edges, lashes and strands of hair keep their place.
    double guard = 11.3;
};

// The fixed radii of the stages, in working pixels: the skin map's box mean and the softening of
// the selection's edge into blend weights.
constexpr int SKIN_MAP_RADIUS = 8;
constexpr int WEIGHT_RADIUS = 2;

// The overlay alpha of a selected pixel: the selection as stage A writes it and the window shows it.
constexpr int SELECTED_ALPHA = 127;

// The user's marks of a pixel as the stages take them: painted skin, painted non-skin; 0 for none.
constexpr unsigned char FORCE_SKIN = 1;
constexpr unsigned char FORCE_NON_SKIN = 2;

// What the stages compute with, at the scale of the picture they are given.
struct RetouchSettings {
    double skin_threshold = 0.5;        // least smoothed skin probability that is selected, 0 to 1
    int smoothing = 10;                 // the smoothing radius at full resolution, in whole pixels
    int smoothing_radius = 10;          // the same at the working scale: smoothing / speed-up, truncated
    int skin_map_radius = SKIN_MAP_RADIUS;
    int weight_radius = WEIGHT_RADIUS;
    double allowable_distortion = 22.0; // the longest colour move, as a distance in RGB
    // How far from a pixel, in rows or columns, the pixels lie that its result depends on.
    int footprint = SKIN_MAP_RADIUS + WEIGHT_RADIUS + 10;
    RetouchMethod method = RetouchMethod::classic;
    double texture = 0.85; // of the natural method: the share of the fine layer kept, 0 to 1
    // Of the natural method: the working pixels of one unit of its scales, or 0 until the
    // picture's size is known (settings_for_picture).
    double natural_unit = 0;
    NaturalLook natural_look;
};

// The settings for the control values, each with its scaling: threshold / 100, smoothing
// truncated to whole pixels and divided by the speed-up (an area factor) at the working scale,
// distortion * 442 / 100.
RetouchSettings retouch_settings(const ParameterValues &values);
