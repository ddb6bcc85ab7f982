// The four retouch parameters, declared once: the window's adjustments and the command-line
// options are both made from these records, and the stages' settings from their values by one
// builder, retouch_settings.
#pragma once

#include <array>
#include <iterator>

enum class ParameterId { threshold, smoothing, distortion, speed_up };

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
};

// The float nearest to 0.1, as the distortion control's step, page and page size hold it.
constexpr double FLOAT_TENTH = double(0.1f);

inline constexpr RetouchParameter RETOUCH_PARAMETERS[] = {
    {ParameterId::threshold, "threshold", "Skin Detection\nThreshold", "T",
     "skin detection threshold, 0 to 100 (smaller selects more skin)", 50, 0, 100, 1, 1, 1,
     FLOAT_TENTH, 0},
    {ParameterId::smoothing, "smoothing", "Smoothing", "S", "amount of smoothing in pixels, 0 to 100",
     10, 0, 100, 1, 10, 10, 1, 0},
    {ParameterId::distortion, "distortion", "Allowable Distortion\n", "D",
     "allowable distortion, 0 to 50 per cent of the largest colour distance", 5, 0, 50,
     FLOAT_TENTH, FLOAT_TENTH, FLOAT_TENTH, 1, 1},
    {ParameterId::speed_up, "speed-up", nullptr, "P",
     "preview speed-up: the smoothing radius is the smoothing divided by P", 4, 1, 16, 1, 1, 1, 1, 2},
};

constexpr int PARAMETER_COUNT = int(std::size(RETOUCH_PARAMETERS));

// Control values indexed by ParameterId, as the controls show them.
using ParameterValues = std::array<double, PARAMETER_COUNT>;

const RetouchParameter &retouch_parameter(ParameterId id);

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

// The fixed radii of the stages, in working pixels: the skin map's box mean and the softening of
// the selection's edge into blend weights.
constexpr int SKIN_MAP_RADIUS = 8;
constexpr int WEIGHT_RADIUS = 2;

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
};

// The settings for the control values, each with its scaling: threshold / 100, smoothing
// truncated to whole pixels and divided by the speed-up (an area factor) at the working scale,
// distortion * 442 / 100.
RetouchSettings retouch_settings(const ParameterValues &values);
