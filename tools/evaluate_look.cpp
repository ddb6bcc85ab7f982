// Measures the look of the retouch on labelled pictures: how much texture it keeps, how much it
// evens, whether it leaves seams, and what it changes that is not skin.
//
//   evaluate_look [--method classic|natural] [--texture T] [--faces] [--look NAME=VALUE ...]
//                 [--every N] [--threads N] [--per-picture] SET_DIR
//
// Every N-th picture of SET_DIR (images/NAME.*, masks/NAME.png: 255 skin, 0 not, grey not judged)
// is retouched at its own size with the start values, the method and texture given, and --faces
// learns its skin from its faces as "Use Faces" does.  --look overrides one of the natural
// method's scales (NaturalLook: cell, fine_sigma, medium_sigma, spread_sigma, range, spread_floor,
// edge, slope, closing, easing, feather_sigma, softness, guard, skin_radius), for choosing them.  Sizes are in u = shorter side / 500; L* is
// CIE L* of sRGB, dE is CIE76, G(s) a Gaussian blur of deviation s:
//
//   texture    the share of the fine band G(0.7u) - G(2u) of L* on the skin's interior still in
//              the output, sum(fO fI) / sum(fI^2)          (interior: skin eroded by 3u, else 1u)
//   fine_rms   the fine band's RMS ratio out / in
//   mid        the mid band G(2u) - G(8u)'s RMS ratio out / in: lower is more evened
//   seams      per cent of the interior that is untouched (a band's local kept share >= 0.98)
//              within 4u of smoothed skin (<= 0.5), in the fine or the mid band
//   leak       mean change in levels on labelled non-skin; leak_near between 1u and 10u from
//              skin; leak_p99 the 99th percentile of the largest channel change on non-skin
//   dE         between the skin's mean L*a*b* before and after
//
// Bands on skin are normalised convolutions within the interior, blur(x m) / blur(m).  The
// figures are means over the pictures.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <glib.h>

#include "core/work_crew.h"
#include "labelled_pictures.h"
#include "method_option.h"
#include "retouch/full_retouch.h"
#include "skin/face_detection.h"

namespace {

const char *const TOOL = "evaluate_look";

using Plane = std::vector<float>;

// count multiplies in std::size_t, so the pixel count of a large picture does not overflow int.
struct Size {
    int width = 0;
    int height = 0;
    std::size_t count() const { return std::size_t(width) * std::size_t(height); }
};

// Gaussian blur with zero beyond the picture: its edges are taken care of by the normalised
// convolutions.
Plane blur(const Plane &in, Size size, double sigma)
{
    // The kernel reaches 3 sigma each side, at least 1 tap: sigma 1.4 gives radius 5 and 11 taps.
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> kernel(std::size_t(2 * radius + 1));
    double total = 0;
    for (int k = -radius; k <= radius; ++k)
        total += kernel[std::size_t(k + radius)] = float(std::exp(-k * k / (2 * sigma * sigma)));
    for (float &k : kernel)
        k = float(k / total);
    Plane across(in.size(), 0.0f), out(in.size(), 0.0f);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            double sum = 0;
            // The loop bounds clip the kernel at the picture's edges, the same as zeros beyond
            // them; the lost weight near an edge cancels out once band divides by the blurred
            // mask.
            for (int k = std::max(-radius, -x); k <= std::min(radius, size.width - 1 - x); ++k)
                sum += kernel[std::size_t(k + radius)] * in[std::size_t(y) * size.width + x + k];
            across[std::size_t(y) * size.width + x] = float(sum);
        }
    // The blur is separable: this vertical pass runs over the horizontal pass's result.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            double sum = 0;
            for (int k = std::max(-radius, -y); k <= std::min(radius, size.height - 1 - y); ++k)
                sum += kernel[std::size_t(k + radius)] * across[std::size_t(y + k) * size.width + x];
            out[std::size_t(y) * size.width + x] = float(sum);
        }
    return out;
}

// Squared distance along one line to the nearest cell where f is 0 (Felzenszwalb and
// Huttenlocher's lower envelope of parabolas).
void distance_line(const std::vector<double> &f, std::vector<double> &d)
{
    // On return d[q] is the smallest (q - p)^2 + f[p] over all p; with f 0 on the set and huge
    // elsewhere, that is the squared distance to the nearest cell of the set.
    const int n = int(f.size());
    std::vector<int> v(f.size());
    std::vector<double> z(f.size() + 1);
    // The position where the parabolas rooted at q and p cross.
    auto meet = [&](int q, int p) {
        return ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * q - 2.0 * p);
    };
    int k = 0;
    // v holds the roots of the parabolas in the lower envelope, and z the boundaries between them,
    // with sentinels at each end.
    z[0] = -1e300;
    z[1] = 1e300;
    for (int q = 1; q < n; ++q) {
        double s = meet(q, v[k]);
        // A parabola is dropped while the new one crosses it left of its boundary, because the new
        // parabola hides it from there on.
        while (s <= z[k]) {
            --k;
            s = meet(q, v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = 1e300;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        // The second sweep moves through the boundaries to find the lowest parabola at each q.
        while (z[k + 1] < q)
            ++k;
        d[q] = double(q - v[k]) * (q - v[k]) + f[v[k]];
    }
}

// Euclidean distance of every pixel to the nearest pixel of `set` (infinite-like without one).
Plane distance_to(const std::vector<char> &set, Size size)
{
    // With no pixel in the set, every distance is capped at sqrt(1e12) = 1e6.
    const double far = 1e12;
    std::vector<double> grid(size.count());
    for (std::size_t i = 0; i < grid.size(); ++i)
        grid[i] = set[i] ? 0.0 : far;
    std::vector<double> f, d;
    f.resize(std::size_t(size.height));
    d.resize(std::size_t(size.height));
    // Columns go first, then the rows use the column results as f; the two passes give the exact
    // squared Euclidean distance.
    for (int x = 0; x < size.width; ++x) {
        for (int y = 0; y < size.height; ++y)
            f[y] = grid[std::size_t(y) * size.width + x];
        distance_line(f, d);
        for (int y = 0; y < size.height; ++y)
            grid[std::size_t(y) * size.width + x] = d[y];
    }
    f.resize(std::size_t(size.width));
    d.resize(std::size_t(size.width));
    for (int y = 0; y < size.height; ++y) {
        std::copy_n(grid.begin() + std::ptrdiff_t(y) * size.width, size.width, f.begin());
        distance_line(f, d);
        std::copy(d.begin(), d.end(), grid.begin() + std::ptrdiff_t(y) * size.width);
    }
    Plane out(size.count());
    for (std::size_t i = 0; i < grid.size(); ++i)
        out[i] = float(std::sqrt(std::min(grid[i], far)));
    return out;
}

double linear(int level)
{
    const double c = level / 255.0;
    // Decodes sRGB to linear light.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double lab_f(double t)
{
    // CIE L*a*b*'s cube root, with its linear part below 216 / 24389.
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
}

std::array<double, 3> lab_of(const guchar *p)
{
    // Built once, on first use; C++ initialises a local static only once even when several crew
    // members call this at the same time.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[std::size_t(i)] = linear(i);
        return t;
    }();
    const double r = table[p[0]], g = table[p[1]], b = table[p[2]];
    // sRGB linear values to XYZ, each divided by the D65 white so that white maps to 1.
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const double fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
    // Only L* feeds the bands; all three values feed dE.
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

struct Figures {
    double texture = 0, fine_rms = 0, mid = 0, seams = 0, leak = 0, leak_near = 0, leak_p99 = 0, de = 0;
};

// Must equal the number of fields in Figures, as_array and main's columns.
constexpr int FIGURE_COUNT = 8;

std::array<double, FIGURE_COUNT> as_array(const Figures &f)
{
    return {f.texture, f.fine_rms, f.mid, f.seams, f.leak, f.leak_near, f.leak_p99, f.de};
}

// A plane blurred at each of the bands' edges: fine grain, fine to medium, medium to coarse.
using EdgeBlurs = std::array<Plane, 3>;

EdgeBlurs edge_blurs(const Plane &plane, Size size, double u)
{
    // Index 0, 1 and 2 hold the blurs at 0.7u, 2u and 8u; band k lies between index k and k + 1.
    return {blur(plane, size, 0.7 * u), blur(plane, size, 2 * u), blur(plane, size, 8 * u)};
}

// L* within `interior`, blurred at the bands' edges; with the interior's own blurs, a normalised
// convolution.
EdgeBlurs interior_lightness_blurs(const Plane &lightness, const Plane &interior, Size size, double u)
{
    // Pixels outside the interior count as zero, so nothing from outside the skin leaks into the
    // bands.
    Plane masked(size.count());
    for (std::size_t i = 0; i < masked.size(); ++i)
        masked[i] = lightness[i] * interior[i];
    return edge_blurs(masked, size, u);
}

// The band between the blurs at edges `fine` and `fine + 1`.
Plane band(const EdgeBlurs &lightness, const EdgeBlurs &weights, const Plane &interior, int fine)
{
    const Plane &a = lightness[std::size_t(fine)], &an = weights[std::size_t(fine)];
    const Plane &b = lightness[std::size_t(fine) + 1], &bn = weights[std::size_t(fine) + 1];
    Plane out(interior.size(), 0.0f);
    for (std::size_t i = 0; i < out.size(); ++i)
        if (interior[i] > 0 && an[i] > 0 && bn[i] > 0)
            out[i] = a[i] / an[i] - b[i] / bn[i];
    return out;
}

// Per band: where the output keeps (>= 0.98) and where it has smoothed (<= 0.5) the band locally.
void kept_flags(const Plane &in, const Plane &out, const Plane &interior, Size size, double u,
                std::vector<char> &untouched, std::vector<char> &smoothed)
{
    Plane cross(size.count()), square(size.count());
    for (std::size_t i = 0; i < cross.size(); ++i) {
        // Only interior pixels contribute to the local sums.
        cross[i] = out[i] * in[i] * interior[i];
        square[i] = in[i] * in[i] * interior[i];
    }
    // The local sums over 2u give c / e, the local least-squares share of the input band that the
    // output keeps: 1 when the band is unchanged, 0 when it is gone.
    const Plane c = blur(cross, size, 2 * u), e = blur(square, size, 2 * u);
    std::vector<float> energies;
    for (std::size_t i = 0; i < e.size(); ++i)
        if (interior[i] > 0)
            energies.push_back(e[i]);
    if (energies.empty())
        return;
    std::nth_element(energies.begin(), energies.begin() + std::ptrdiff_t(energies.size() / 2),
                     energies.end());
    // Places whose local energy is under a quarter of the interior's median are not judged,
    // because the ratio there is mostly noise: with a median of 8, e must reach 2.
    const float judged = energies[energies.size() / 2] / 4;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (interior[i] <= 0 || e[i] < judged || e[i] <= 0)
            continue;
        const float kept = c[i] / e[i];
        // These flags are only ever set, never cleared.
        untouched[i] |= kept >= 0.98f;
        smoothed[i] |= kept <= 0.5f;
    }
}

Figures measure(const ImageView &before, const ImageView &after, const ImageView &labels)
{
    const Size size{before.width, before.height};
    // The unit scales with the picture: a 1000 x 750 picture gives u = 1.5.
    const double u = std::min(size.width, size.height) / 500.0;
    std::vector<char> skin(size.count()), non_skin(size.count());
    Plane l_in(size.count()), l_out(size.count());
    std::array<double, 3> lab_in{}, lab_out{};
    std::size_t skin_pixels = 0;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const std::size_t i = std::size_t(y) * size.width + x;
            const int label = labels.row(y)[std::size_t(x) * labels.channels];
            // Labels from 64 to 191 fall in neither set, so grey pixels are not judged.
            skin[i] = label > 191;
            non_skin[i] = label < 64;
            const auto a = lab_of(before.row(y) + std::size_t(x) * before.channels);
            const auto b = lab_of(after.row(y) + std::size_t(x) * after.channels);
            l_in[i] = float(a[0]);
            l_out[i] = float(b[0]);
            if (skin[i]) {
                ++skin_pixels;
                for (int k = 0; k < 3; ++k) {
                    lab_in[k] += a[k];
                    lab_out[k] += b[k];
                }
            }
        }
    Figures f;
    std::vector<char> outside(size.count());
    for (std::size_t i = 0; i < outside.size(); ++i)
        outside[i] = !skin[i];
    // For each skin pixel, its distance to the nearest non-skin pixel, which is how far it lies
    // inside the skin.
    const Plane depth = distance_to(outside, size);
    Plane interior(size.count());
    std::size_t interior_pixels = 0;
    // The 3u erosion is tried first; with fewer than 200 pixels left it falls back to 1u, and the
    // 1u interior is kept however small it is.
    for (double erosion : {3 * u, 1 * u}) {
        interior_pixels = 0;
        for (std::size_t i = 0; i < interior.size(); ++i) {
            interior[i] = skin[i] && depth[i] > erosion ? 1.0f : 0.0f;
            interior_pixels += interior[i] > 0;
        }
        if (interior_pixels >= 200)
            break;
    }
    // With no interior, texture, fine_rms and mid stay 1 and seams stays 0.
    if (interior_pixels > 0) {
        const EdgeBlurs weights = edge_blurs(interior, size, u);
        const EdgeBlurs in = interior_lightness_blurs(l_in, interior, size, u);
        const EdgeBlurs out = interior_lightness_blurs(l_out, interior, size, u);
        const Plane fine_in = band(in, weights, interior, 0), fine_out = band(out, weights, interior, 0);
        const Plane mid_in = band(in, weights, interior, 1), mid_out = band(out, weights, interior, 1);
        double cross = 0, fine_square = 0, fine_out_square = 0, mid_square = 0, mid_out_square = 0;
        for (std::size_t i = 0; i < interior.size(); ++i) {
            if (interior[i] <= 0)
                continue;
            cross += double(fine_out[i]) * fine_in[i];
            fine_square += double(fine_in[i]) * fine_in[i];
            fine_out_square += double(fine_out[i]) * fine_out[i];
            mid_square += double(mid_in[i]) * mid_in[i];
            mid_out_square += double(mid_out[i]) * mid_out[i];
        }
        // A projection ratio: 1 keeps the fine band, 0 removes it, and amplified or inverted grain
        // gives a value above 1 or below 0.
        f.texture = fine_square > 0 ? cross / fine_square : 1;
        f.fine_rms = fine_square > 0 ? std::sqrt(fine_out_square / fine_square) : 1;
        f.mid = mid_square > 0 ? std::sqrt(mid_out_square / mid_square) : 1;
        std::vector<char> untouched_fine(size.count()), smoothed_fine(size.count());
        std::vector<char> untouched_mid(size.count()), smoothed_mid(size.count());
        kept_flags(fine_in, fine_out, interior, size, u, untouched_fine, smoothed_fine);
        kept_flags(mid_in, mid_out, interior, size, u, untouched_mid, smoothed_mid);
        const Plane near_fine = distance_to(smoothed_fine, size);
        const Plane near_mid = distance_to(smoothed_mid, size);
        std::size_t seams = 0;
        // A seam pixel is an interior pixel whose band is locally kept while, within 4u, the same
        // band has been smoothed.
        for (std::size_t i = 0; i < interior.size(); ++i)
            seams += interior[i] > 0 && ((untouched_fine[i] && near_fine[i] <= 4 * u) ||
                                         (untouched_mid[i] && near_mid[i] <= 4 * u));
        f.seams = 100.0 * double(seams) / double(interior_pixels);
    } else {
        f.texture = f.fine_rms = f.mid = 1;
    }
    // Distance of each pixel to the nearest skin pixel; leak_near takes only non-skin pixels from
    // 1u to 10u away.
    const Plane from_skin = distance_to(skin, size);
    double leak = 0, near = 0;
    std::size_t leak_pixels = 0, near_pixels = 0;
    std::vector<float> largest;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const std::size_t i = std::size_t(y) * size.width + x;
            if (!non_skin[i])
                continue;
            const guchar *a = before.row(y) + std::size_t(x) * before.channels;
            const guchar *b = after.row(y) + std::size_t(x) * after.channels;
            // The change is measured in 0 to 255 levels per channel.
            const int d0 = std::abs(a[0] - b[0]), d1 = std::abs(a[1] - b[1]), d2 = std::abs(a[2] - b[2]);
            const double change = (d0 + d1 + d2) / 3.0;
            leak += change;
            ++leak_pixels;
            largest.push_back(float(std::max({d0, d1, d2})));
            if (from_skin[i] >= u && from_skin[i] <= 10 * u) {
                near += change;
                ++near_pixels;
            }
        }
    f.leak = leak_pixels ? leak / double(leak_pixels) : 0;
    f.leak_near = near_pixels ? near / double(near_pixels) : 0;
    if (!largest.empty()) {
        // Index floor(0.99 n), clamped to the last element: with 1000 pixels it is 990.
        // nth_element places that value only, without sorting the rest.
        const std::size_t at = std::min(largest.size() - 1, std::size_t(0.99 * double(largest.size())));
        std::nth_element(largest.begin(), largest.begin() + std::ptrdiff_t(at), largest.end());
        f.leak_p99 = largest[at];
    }
    if (skin_pixels > 0) {
        double square = 0;
        for (int k = 0; k < 3; ++k) {
            // The change of the mean L*a*b*, not the mean of each pixel's change.
            const double d = (lab_out[k] - lab_in[k]) / double(skin_pixels);
            square += d * d;
        }
        f.de = std::sqrt(square);
    }
    return f;
}

struct Options {
    // Indexed by ParameterId; main overrides the method and, if given, the texture.
    ParameterValues values = full_resolution_defaults();
    bool faces = false;
    int every = 1;
    int threads = 2;
    bool per_picture = false;
    NaturalLook look;
};

bool evaluate_picture(const std::string &set, const std::string &name, const Options &options,
                      FaceFinder *finder, Figures &figures)
{
    LabelledPicture picture;
    if (!read_labelled_picture(TOOL, set, name, picture))
        return false;
    FullRetouchRequest request;
    request.picture = picture.image.get();
    request.values = options.values;
    // Each picture is retouched on one thread, because the crew already measures pictures side by
    // side.
    request.threads = 1;
    request.natural_look = options.look;
    const FaceSkinModel faces = picture_faces(finder, picture.image.get());
    const FullRetouchResult result = retouch_with_faces(request, &faces);
    // A failed picture is left out of the means, and main then exits with 1.
    if (!result.ok)
        return false;
    figures = measure(image_view(picture.image.get()), image_view(result.retouched.get()),
                      image_view(picture.mask.get()));
    return true;
}

bool set_look(const char *assignment, NaturalLook &look)
{
    const char *equals = std::strchr(assignment, '=');
    if (!equals)
        return false;
    // The name is the text before the first '='.
    const std::string name(assignment, equals);
    // g_ascii_strtod reads '.' as the decimal point whatever the locale; text that is not a number
    // gives 0.
    const double value = g_ascii_strtod(equals + 1, nullptr);
    const std::pair<const char *, double *> fields[] = {{"cell", &look.cell},
                                                        {"fine_sigma", &look.fine_sigma},
                                                        {"medium_sigma", &look.medium_sigma},
                                                        {"spread_sigma", &look.spread_sigma},
                                                        {"range", &look.range},
                                                        {"spread_floor", &look.spread_floor},
                                                        {"edge", &look.edge},
                                                        {"slope", &look.slope},
                                                        {"closing", &look.closing},
                                                        {"easing", &look.easing},
                                                        {"feather_sigma", &look.feather_sigma},
                                                        {"softness", &look.softness},
                                                        {"guard", &look.guard},
                                                        {"skin_radius", &look.skin_radius}};
    // Only the listed names are accepted; a name given twice keeps its last value.
    for (const auto &[field, member] : fields)
        if (name == field) {
            *member = value;
            return true;
        }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    gchar *method = nullptr;
    // A negative texture means the default texture is kept.
    double texture = -1;
    gboolean faces = FALSE, per_picture = FALSE;
    gint every = 1, threads = 2;
    gchar **looks = nullptr;
    const GOptionEntry entries[] = {
        {"method", 0, 0, G_OPTION_ARG_STRING, &method, "classic (the default) or natural", "M"},
        {"texture", 0, 0, G_OPTION_ARG_DOUBLE, &texture, "the natural method's texture, 0 to 100", "T"},
        {"faces", 0, 0, G_OPTION_ARG_NONE, &faces, "learn each picture's skin from its faces", nullptr},
        {"look", 0, 0, G_OPTION_ARG_STRING_ARRAY, &looks, "one of the natural method's scales", "NAME=VALUE"},
        {"every", 0, 0, G_OPTION_ARG_INT, &every, "measure every N-th picture only", "N"},
        {"threads", 0, 0, G_OPTION_ARG_INT, &threads, "pictures measured at once", "N"},
        {"per-picture", 0, 0, G_OPTION_ARG_NONE, &per_picture, "also print each picture's figures", nullptr},
        {},
    };
    GOptionContext *context =
        g_option_context_new("SET_DIR - measure the retouch's look on labelled pictures");
    g_option_context_add_main_entries(context, entries, nullptr);
    GError *error = nullptr;
    const bool parsed = g_option_context_parse(context, &argc, &argv, &error);
    g_option_context_free(context);
    if (!parsed || argc != 2) {
        std::fprintf(stderr, "%s: %s\n", TOOL, parsed ? "give one SET_DIR" : error->message);
        return 2;
    }
    Options options;
    options.faces = faces;
    // every and threads below 1 become 1.
    options.every = std::max(1, every);
    options.threads = std::max(1, threads);
    options.per_picture = per_picture;
    bool natural = false;
    if (!natural_method_named(TOOL, method, natural))
        return 2;
    // The method is stored as a number alongside the other parameter values.
    options.values[std::size_t(ParameterId::method)] = double(natural ? RetouchMethod::natural : RetouchMethod::classic);
    if (texture >= 0)
        options.values[std::size_t(ParameterId::texture)] = texture;
    for (gchar **assignment = looks; assignment && *assignment; ++assignment)
        if (!set_look(*assignment, options.look)) {
            std::fprintf(stderr, "%s: --look: '%s' is not NAME=VALUE of a scale\n", TOOL, *assignment);
            return 2;
        }

    const std::string set = argv[1];
    std::vector<std::string> names;
    const std::vector<std::string> all = sorted_names(set + "/images");
    // Takes every N-th name of the sorted list, starting with the first: with 10 names and --every
    // 3 these are 0, 3, 6 and 9.
    for (std::size_t i = 0; i < all.size(); i += std::size_t(options.every))
        names.push_back(all[i]);
    std::vector<Figures> figures(names.size());
    std::vector<char> used(names.size(), 0);
    WorkCrew crew(options.threads);
    // Each member keeps its own finder: a finder's searches write scratch data into it.
    std::vector<FaceFinderPtr> finders(std::size_t(crew.size()));
    // Each call writes only slot i of figures and used, so the members need no locking between
    // them.
    crew.run(int(names.size()), [&](int i, int member) {
        FaceFinderPtr &finder = finders[std::size_t(member)];
        // A member opens its finder on its first picture and only when --faces was given.
        if (options.faces && !finder)
            finder = open_face_finder();
        used[std::size_t(i)] = evaluate_picture(set, names[std::size_t(i)], options, finder.get(),
                                                figures[std::size_t(i)]);
    });

    const char *const columns[FIGURE_COUNT] = {"texture", "fine_rms",  "mid",      "seams%",
                                               "leak",    "leak_near", "leak_p99", "dE"};
    std::array<double, FIGURE_COUNT> sums{};
    int count = 0;
    if (options.per_picture) {
        std::printf("%-28s", "picture");
        for (const char *column : columns)
            std::printf(" %9s", column);
        std::printf("\n");
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!used[i])
            continue;
        ++count;
        const auto values = as_array(figures[i]);
        if (options.per_picture)
            std::printf("%-28s", names[i].c_str());
        for (int k = 0; k < FIGURE_COUNT; ++k) {
            sums[std::size_t(k)] += values[std::size_t(k)];
            if (options.per_picture)
                std::printf(" %9.3f", values[std::size_t(k)]);
        }
        if (options.per_picture)
            std::printf("\n");
    }
    // The method is printed as it was typed, or as classic when none was given.
    std::printf("%s, %s%s, texture %g, every %d: %d of %zu pictures\n", set.c_str(),
                method ? method : "classic", options.faces ? " + faces" : "",
                options.values[std::size_t(ParameterId::texture)], options.every, count, all.size());
    for (const char *column : columns)
        std::printf(" %9s", column);
    std::printf("\n");
    for (int k = 0; k < FIGURE_COUNT; ++k)
        std::printf(" %9.3f", count ? sums[std::size_t(k)] / count : 0.0);
    std::printf("\n");
    g_strfreev(looks);
    g_free(method);
    // The exit code is 0 only when every chosen picture was measured.
    return count == int(names.size()) ? 0 : 1;
}
