// The 68 landmarks of a drawn, upright frontal face, for tests that need a face's features without
// a photograph.
#pragma once

#include <cmath>

#include "skin/face_features.h"

struct SchematicFace {
    double x;    // the middle between the eyes
    double y;
    double eyes; // the distance between the eyes' centres
};

// The centre of the person's right eye (left in the picture) and of the mouth.
inline FacePoint right_eye_centre(const SchematicFace &f)
{
    return {f.x - 0.5 * f.eyes, f.y};
}
inline FacePoint mouth_centre(const SchematicFace &f)
{
    return {f.x, f.y + 1.0 * f.eyes};
}

inline FaceLandmarks schematic_landmarks(const SchematicFace &f)
{
    FaceLandmarks marks;
    const double s = f.eyes;
    auto ring = [&](int first, int count, FacePoint centre, double half_width, double half_height) {
        for (int i = 0; i < count; ++i) {
            const double angle = M_PI + 2 * M_PI * i / count;
            marks[std::size_t(first + i)] = {centre.x + half_width * std::cos(angle),
                                             centre.y + half_height * std::sin(angle)};
        }
    };
    auto line = [&](int first, int count, FacePoint from, FacePoint to) {
        for (int i = 0; i < count; ++i) {
            const double t = double(i) / (count - 1);
            marks[std::size_t(first + i)] = {from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)};
        }
    };
    // The jaw: half an ellipse from the right ear under the chin to the left ear.
    for (int i = 0; i <= 16; ++i) {
        const double t = M_PI * i / 16;
        marks[std::size_t(i)] = {f.x - 1.0 * s * std::cos(t), f.y + 1.6 * s * std::sin(t)};
    }
    line(17, 5, {f.x - 0.85 * s, f.y - 0.3 * s}, {f.x - 0.15 * s, f.y - 0.4 * s});
    line(22, 5, {f.x + 0.15 * s, f.y - 0.4 * s}, {f.x + 0.85 * s, f.y - 0.3 * s});
    line(27, 4, {f.x, f.y}, {f.x, f.y + 0.6 * s});
    line(31, 5, {f.x - 0.25 * s, f.y + 0.7 * s}, {f.x + 0.25 * s, f.y + 0.7 * s});
    ring(36, 6, right_eye_centre(f), 0.2 * s, 0.08 * s);
    ring(42, 6, {f.x + 0.5 * s, f.y}, 0.2 * s, 0.08 * s);
    ring(48, 12, mouth_centre(f), 0.4 * s, 0.15 * s);
    ring(60, 8, mouth_centre(f), 0.3 * s, 0.05 * s);
    return marks;
}
