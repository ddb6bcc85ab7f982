#include "skin/face_features.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace {

// All sizes are shares of the distance between the eyes' centres, which turns and scales with the
// face.  A feature's weight is 0 up to `inner` from its outline (negative: inside it) and rises
// smoothly to 1 at `outer`.
struct Margin {
    double inner;
    double outer;
};
// Tight margins: labelled photographs count the skin right up to the eyes and lips as skin, and
// most of a brow's width too, so that wider ones lose more skin than they keep features out.
constexpr Margin EYE = {0.0, 0.06};
constexpr Margin BROW = {0.015, 0.039}; // from the brow's middle line
constexpr Margin LIPS = {-0.014, 0.042};
constexpr Margin NOSTRIL = {0.02, 0.08}; // from the points on the nose's lower edge beside its tip
// The forehead reaches this far above the brows.
constexpr double FOREHEAD_HEIGHT = 0.9;
// Face and neck fade out over this much beyond their outline, which leaves the ears mostly in.
constexpr double OWN_MARGIN = 0.18;
// Hair is looked for this far beside the jaw and above the forehead, down to where the jaw passes
// the nose's lower edge (the shadow under the jaw is skin), fading out over HAIR_EDGE.
constexpr double HAIR_SIDES = 1.6, HAIR_ABOVE = 1.2, HAIR_EDGE = 0.3;
// The grid has about this many cells between the eyes.
constexpr double CELLS_BETWEEN_EYES = 24.0;

struct Vec {
    double x, y;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double length(Vec a) { return std::sqrt(dot(a, a)); }
Vec vec(const FacePoint &p) { return {p.x, p.y}; }

double smoothstep(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double rising(double distance, Margin margin, double scale)
{
    return smoothstep((distance - margin.inner * scale) / ((margin.outer - margin.inner) * scale));
}

double segment_distance(Vec p, Vec a, Vec b)
{
    const Vec ab = b - a;
    const double span = dot(ab, ab);
    const double t = span > 0 ? std::clamp(dot(p - a, ab) / span, 0.0, 1.0) : 0.0;
    return length(p - (a + t * ab));
}

double polyline_distance(Vec p, std::span<const Vec> line)
{
    double best = length(p - line[0]);
    for (std::size_t i = 1; i < line.size(); ++i)
        best = std::min(best, segment_distance(p, line[i - 1], line[i]));
    return best;
}

// Distance to the closed polygon's outline, negative inside it.
double signed_distance(Vec p, std::span<const Vec> polygon)
{
    bool inside = false;
    double best = HUGE_VAL;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Vec a = polygon[i], b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
            inside = !inside;
        best = std::min(best, segment_distance(p, a, b));
    }
    return inside ? -best : best;
}

std::vector<Vec> points(const FaceLandmarks &marks, int first, int last)
{
    std::vector<Vec> out;
    for (int i = first; i <= last; ++i)
        out.push_back(vec(marks[std::size_t(i)]));
    return out;
}

Vec mean(std::span<const Vec> list)
{
    Vec sum{0, 0};
    for (const Vec &v : list)
        sum = sum + v;
    return (1.0 / double(list.size())) * sum;
}

// A face's outlines, and its own frame: `across` from the right eye to the left, `down` from the
// brows to the chin, both unit vectors, with the origin at the root of the nose.
struct FaceShape {
    double eyes = 0; // distance between the eyes' centres
    Vec origin, across, down;
    std::vector<Vec> eye_right, eye_left, brow_right, brow_left, lips, outline;
    Vec nostril_right, nostril_left;
    // The neck's sides and the head's box around the face, in the face's frame.
    double neck_right, neck_left;
    double head_right, head_left, head_top, head_bottom;

    Vec frame(Vec p) const { return {dot(p - origin, across), dot(p - origin, down)}; }
};

bool describe_face(const FaceLandmarks &marks, FaceShape &shape)
{
    shape.eye_right = points(marks, 36, 41);
    shape.eye_left = points(marks, 42, 47);
    const Vec between = mean(shape.eye_left) - mean(shape.eye_right);
    shape.eyes = length(between);
    if (!(shape.eyes >= 1.0) || !std::isfinite(shape.eyes))
        return false;
    shape.across = (1.0 / shape.eyes) * between;
    shape.down = {-shape.across.y, shape.across.x};
    shape.origin = vec(marks[27]);
    shape.brow_right = points(marks, 17, 21);
    shape.brow_left = points(marks, 22, 26);
    shape.lips = points(marks, 48, 59);
    shape.nostril_right = vec(marks[32]);
    shape.nostril_left = vec(marks[34]);
    // The jaw line, closed over the forehead: the brows raised, from the left one back to the right.
    shape.outline = points(marks, 0, 16);
    const Vec raise = (-FOREHEAD_HEIGHT * shape.eyes) * shape.down;
    for (int i = 26; i >= 17; --i)
        shape.outline.push_back(vec(marks[std::size_t(i)]) + raise);
    shape.neck_right = shape.frame(vec(marks[4])).x;
    shape.neck_left = shape.frame(vec(marks[12])).x;
    double top = 0;
    for (int i = 17; i <= 26; ++i)
        top = std::min(top, shape.frame(vec(marks[std::size_t(i)])).y);
    shape.head_right = shape.frame(vec(marks[0])).x - HAIR_SIDES * shape.eyes;
    shape.head_left = shape.frame(vec(marks[16])).x + HAIR_SIDES * shape.eyes;
    shape.head_top = top - (FOREHEAD_HEIGHT + HAIR_ABOVE) * shape.eyes;
    shape.head_bottom = 0.5 * (shape.frame(vec(marks[3])).y + shape.frame(vec(marks[13])).y);
    return true;
}

// How far a point of the face's frame lies outside the box, 0 inside.
double outside_box(Vec p, double left, double right, double top, double bottom)
{
    const double dx = std::max({left - p.x, 0.0, p.x - right});
    const double dy = std::max({top - p.y, 0.0, p.y - bottom});
    return std::sqrt(dx * dx + dy * dy);
}

double feature_weight(const FaceShape &face, Vec p)
{
    const double s = face.eyes;
    double weight = std::min(rising(signed_distance(p, face.eye_right), EYE, s),
                             rising(signed_distance(p, face.eye_left), EYE, s));
    weight = std::min(weight, rising(polyline_distance(p, face.brow_right), BROW, s));
    weight = std::min(weight, rising(polyline_distance(p, face.brow_left), BROW, s));
    weight = std::min(weight, rising(signed_distance(p, face.lips), LIPS, s));
    weight = std::min(weight, rising(length(p - face.nostril_right), NOSTRIL, s));
    return std::min(weight, rising(length(p - face.nostril_left), NOSTRIL, s));
}

double own_weight(const FaceShape &face, Vec p)
{
    const Vec f = face.frame(p);
    const double neck = outside_box(f, face.neck_right, face.neck_left, 0.0, HUGE_VAL);
    const double distance = std::min(std::max(0.0, signed_distance(p, face.outline)), neck);
    return 1.0 - smoothstep(distance / (OWN_MARGIN * face.eyes));
}

double hair_weight(const FaceShape &face, Vec p)
{
    const double outside = outside_box(face.frame(p), face.head_right, face.head_left, face.head_top, face.head_bottom);
    return 1.0 - smoothstep(outside / (HAIR_EDGE * face.eyes));
}

FaceFeatureGrid face_grid(const FaceShape &face, int width, int height)
{
    // The head's box with its fading edge, in the picture's pixels.
    const double edge = HAIR_EDGE * face.eyes;
    double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
    for (double u : {face.head_right - edge, face.head_left + edge})
        for (double v : {face.head_top - edge, face.head_bottom + edge}) {
            const Vec corner = face.origin + u * face.across + v * face.down;
            x0 = std::min(x0, corner.x), x1 = std::max(x1, corner.x);
            y0 = std::min(y0, corner.y), y1 = std::max(y1, corner.y);
        }
    FaceFeatureGrid grid;
    grid.cell = std::max(1, int(face.eyes / CELLS_BETWEEN_EYES));
    grid.left = int(std::floor(std::clamp(x0, 0.0, double(width))));
    grid.top = int(std::floor(std::clamp(y0, 0.0, double(height))));
    const int right = int(std::ceil(std::clamp(x1, 0.0, double(width))));
    const int bottom = int(std::ceil(std::clamp(y1, 0.0, double(height))));
    grid.columns = (right - grid.left + grid.cell - 1) / grid.cell;
    grid.rows = (bottom - grid.top + grid.cell - 1) / grid.cell;
    const std::size_t cells = std::size_t(grid.columns) * std::size_t(grid.rows);
    grid.features.resize(cells);
    grid.own.resize(cells);
    grid.hair.resize(cells);
    for (int r = 0; r < grid.rows; ++r)
        for (int c = 0; c < grid.columns; ++c) {
            const Vec centre = {grid.left + (c + 0.5) * grid.cell, grid.top + (r + 0.5) * grid.cell};
            const std::size_t i = std::size_t(r) * grid.columns + c;
            grid.features[i] = float(feature_weight(face, centre));
            grid.own[i] = float(own_weight(face, centre));
            grid.hair[i] = float(hair_weight(face, centre));
        }
    return grid;
}

// Where a pixel falls between cell centres along one axis: the cell before it and the share of
// the next one.
struct Between {
    int first;
    int second;
    float share;
};
Between between_cells(int pixel, int start, int cell, int cells)
{
    const double position = (pixel + 0.5 - start) / cell - 0.5;
    const int first = std::clamp(int(std::floor(position)), 0, cells - 1);
    const int second = std::min(first + 1, cells - 1);
    return {first, second, float(std::clamp(position - first, 0.0, 1.0))};
}

} // namespace

FaceFeatures face_features(const std::vector<FaceLandmarks> &faces, int width, int height)
{
    FaceFeatures features;
    for (const FaceLandmarks &marks : faces) {
        FaceShape shape;
        if (!describe_face(marks, shape))
            continue;
        FaceFeatureGrid grid = face_grid(shape, width, height);
        if (grid.columns > 0 && grid.rows > 0)
            features.faces.push_back(std::move(grid));
    }
    return features;
}

namespace {

// Calls visit(grid, x, sample) for every pixel x of row y that a face's grid covers, where
// sample(values) reads one of the grid's tables there.
template <typename Visit>
void each_covered_pixel(const FaceFeatures &features, int y, int width, Visit visit)
{
    for (const FaceFeatureGrid &grid : features.faces) {
        if (y < grid.top || y >= grid.top + grid.rows * grid.cell)
            continue;
        const Between row = between_cells(y, grid.top, grid.cell, grid.rows);
        const int x1 = std::min(width, grid.left + grid.columns * grid.cell);
        for (int x = grid.left; x < x1; ++x) {
            const Between column = between_cells(x, grid.left, grid.cell, grid.columns);
            auto sample = [&](const std::vector<float> &values) {
                auto at = [&](int r, int c) { return values[std::size_t(r) * grid.columns + c]; };
                const float upper =
                    at(row.first, column.first) * (1 - column.share) + at(row.first, column.second) * column.share;
                const float lower =
                    at(row.second, column.first) * (1 - column.share) + at(row.second, column.second) * column.share;
                return upper * (1 - row.share) + lower * row.share;
            };
            visit(grid, x, sample);
        }
    }
}

} // namespace

void feature_keep_out_row(const FaceFeatures &features, int y, int width, float *out)
{
    std::fill_n(out, width, 1.0f);
    each_covered_pixel(features, y, width, [&](const FaceFeatureGrid &grid, int x, auto sample) {
        out[x] = std::min(out[x], sample(grid.features));
    });
}

void hair_row(const FaceFeatures &features, int y, int width, float *out)
{
    // The most any face takes a pixel for its hair, less the most any face claims it as its own.
    std::fill_n(out, width, 0.0f);
    std::vector<float> own;
    each_covered_pixel(features, y, width, [&](const FaceFeatureGrid &grid, int x, auto sample) {
        if (own.empty())
            own.assign(std::size_t(width), 0.0f);
        out[x] = std::max(out[x], sample(grid.hair));
        own[std::size_t(x)] = std::max(own[std::size_t(x)], sample(grid.own));
    });
    if (!own.empty())
        for (int x = 0; x < width; ++x)
            out[x] *= 1.0f - own[std::size_t(x)];
}
