#include "skin/face_skin_model.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Skin samples: the middle of each face box, between the eyes and the chin.
constexpr double SAMPLE_LEFT = 0.25, SAMPLE_RIGHT = 0.75;
constexpr double SAMPLE_TOP = 0.30, SAMPLE_BOTTOM = 0.85;
// Samples darker or brighter than this (BT.601 luma, share of 255) tell little of the skin's hue.
constexpr double LEAST_SAMPLE_LUMA = 0.20, MOST_SAMPLE_LUMA = 0.95;
// The face boxes widened by these shares of their size on each side leave out the forehead, ears
// and neck from what is counted as not skin.
constexpr double WIDEN_SIDES = 0.1, WIDEN_TOP = 0.1, WIDEN_BOTTOM = 0.3;
constexpr int NON_SKIN_BINS = 64;
constexpr int LEVELS_PER_BIN = CHROMA_LEVELS / NON_SKIN_BINS;
constexpr double NON_SKIN_BLUR_BINS = 1.5;
// Pictures larger than this are sampled on a coarser grid: the tables do not get any better.
constexpr double SAMPLED_PIXELS = 1 << 20;
// The Gaussian's variances are at least this (chroma levels squared): a face of one flat colour
// still covers the noise and shading of its skin.
constexpr double LEAST_CHROMA_VARIANCE = 4.0;
// The samples take in shading, the lips' edges and the nostrils besides skin, which widens their
// spread: the skin's own is taken as this share of their (co)variances.
constexpr double SKIN_SHARE_OF_SPREAD = 0.8;
// Density per chroma level squared added to the non-skin histogram, so that colours never seen
// away from the faces get a large but finite log-odds.
constexpr double NON_SKIN_DENSITY_FLOOR = 1e-7;
constexpr double LOCAL_PRIOR = 0.5;
constexpr double LOGIT_LIMIT = 12.0;
// The built-in probabilities are kept this far from 0 and 1 before taking their log-odds.
constexpr double PROBABILITY_MARGIN = 1e-4;
constexpr int MINIMUM_SAMPLES = 16;

using NonSkinHistogram = std::array<double, NON_SKIN_BINS * NON_SKIN_BINS>;

struct ChromaGaussian {
    double mean_cb = 0, mean_cr = 0;
    double var_cb = 0, var_cr = 0, covariance = 0;
    int samples = 0;
};

double logit(double p)
{
    p = std::clamp(p, PROBABILITY_MARGIN, 1.0 - PROBABILITY_MARGIN);
    return std::log(p / (1.0 - p));
}

int luma(const guchar *pixel)
{
    return (19595 * pixel[0] + 38470 * pixel[1] + 7471 * pixel[2] + 32768) >> 16;
}

int sampling_step(const ImageView &image)
{
    const double pixels = double(image.width) * double(image.height);
    return std::max(1, int(std::ceil(std::sqrt(pixels / SAMPLED_PIXELS))));
}

std::size_t builtin_cell(const guchar *pixel)
{
    return std::size_t((histogram_bin(pixel[0], HISTOGRAM_BINS) * HISTOGRAM_BINS +
                        histogram_bin(pixel[1], HISTOGRAM_BINS)) *
                           HISTOGRAM_BINS +
                       histogram_bin(pixel[2], HISTOGRAM_BINS));
}

// Every cell's posterior by the histograms, 0 to 1.
std::vector<double> builtin_probabilities(const SkinModel &builtin)
{
    constexpr int levels = 256 / HISTOGRAM_BINS; // a colour of each cell: its lowest levels
    std::vector<double> probabilities(HISTOGRAM_CELLS);
    for (int cell = 0; cell < HISTOGRAM_CELLS; ++cell) {
        const guchar colour[3] = {guchar((cell / (HISTOGRAM_BINS * HISTOGRAM_BINS)) * levels),
                                  guchar((cell / HISTOGRAM_BINS % HISTOGRAM_BINS) * levels),
                                  guchar((cell % HISTOGRAM_BINS) * levels)};
        probabilities[cell] = skin_probability(colour, builtin.skin, builtin.non_skin) / POSTERIOR_SCALE;
    }
    return probabilities;
}

FaceBox clipped(const FaceBox &box, const ImageView &image)
{
    const int left = std::clamp(box.x, 0, image.width), top = std::clamp(box.y, 0, image.height);
    const int right = std::clamp(box.x + box.width, 0, image.width);
    const int bottom = std::clamp(box.y + box.height, 0, image.height);
    return {left, top, right - left, bottom - top};
}

FaceBox part_of(const FaceBox &box, double left, double right, double top, double bottom)
{
    const int x0 = box.x + int(std::lround(left * box.width)), x1 = box.x + int(std::lround(right * box.width));
    const int y0 = box.y + int(std::lround(top * box.height)), y1 = box.y + int(std::lround(bottom * box.height));
    return {x0, y0, x1 - x0, y1 - y0};
}

// Fully transparent pixels are not part of what the picture shows (a cut-out's background is
// often black there).
bool transparent(const ImageView &image, const guchar *pixel)
{
    return image.channels == 4 && pixel[3] == 0;
}

bool contains(const FaceBox &box, int x, int y)
{
    return x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
}

// The chroma of the face's skin samples, or none when the face looks false.
std::vector<Chroma> face_samples(const ImageView &image, const FaceBox &face, int step,
                                 const std::vector<double> &builtin)
{
    const FaceBox area = clipped(part_of(face, SAMPLE_LEFT, SAMPLE_RIGHT, SAMPLE_TOP, SAMPLE_BOTTOM), image);
    std::vector<Chroma> samples;
    double skin_sum = 0.0;
    for (int y = area.y; y < area.y + area.height; y += step) {
        const guchar *pixel = image.row(y) + std::size_t(area.x) * image.channels;
        for (int x = area.x; x < area.x + area.width; x += step, pixel += step * image.channels) {
            const int level = luma(pixel);
            if (transparent(image, pixel) || level < LEAST_SAMPLE_LUMA * 255 || level > MOST_SAMPLE_LUMA * 255)
                continue;
            samples.push_back(pixel_chroma(pixel));
            skin_sum += builtin[builtin_cell(pixel)];
        }
    }
    if (samples.empty() || skin_sum / double(samples.size()) < LEAST_FACE_SKIN_PROBABILITY)
        samples.clear();
    return samples;
}

ChromaGaussian fit_gaussian(const std::vector<Chroma> &samples)
{
    ChromaGaussian g;
    g.samples = int(samples.size());
    if (samples.empty())
        return g;
    for (const Chroma &c : samples) {
        g.mean_cb += c.cb;
        g.mean_cr += c.cr;
    }
    g.mean_cb /= g.samples;
    g.mean_cr /= g.samples;
    for (const Chroma &c : samples) {
        const double dcb = c.cb - g.mean_cb, dcr = c.cr - g.mean_cr;
        g.var_cb += dcb * dcb;
        g.var_cr += dcr * dcr;
        g.covariance += dcb * dcr;
    }
    g.var_cb = SKIN_SHARE_OF_SPREAD * std::max(g.var_cb / g.samples, LEAST_CHROMA_VARIANCE);
    g.var_cr = SKIN_SHARE_OF_SPREAD * std::max(g.var_cr / g.samples, LEAST_CHROMA_VARIANCE);
    g.covariance = SKIN_SHARE_OF_SPREAD * g.covariance / g.samples;
    return g;
}

// One-dimensional Gaussian kernel of the histogram's blur, cut off at three deviations.
std::vector<double> blur_kernel()
{
    const int radius = int(std::ceil(3 * NON_SKIN_BLUR_BINS));
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = std::exp(-0.5 * i * i / (NON_SKIN_BLUR_BINS * NON_SKIN_BLUR_BINS));
    for (double &k : kernel)
        k /= sum;
    return kernel;
}

// Blurs along one axis: stride 1 runs along Cr, NON_SKIN_BINS along Cb.
NonSkinHistogram blur_along(const NonSkinHistogram &in, bool along_cb)
{
    const std::vector<double> kernel = blur_kernel();
    const int radius = int(kernel.size() / 2);
    NonSkinHistogram out{};
    for (int a = 0; a < NON_SKIN_BINS; ++a)
        for (int b = 0; b < NON_SKIN_BINS; ++b) {
            double sum = 0.0;
            for (int k = -radius; k <= radius; ++k) {
                const int moved = b + k;
                if (moved < 0 || moved >= NON_SKIN_BINS)
                    continue;
                sum += kernel[k + radius] * (along_cb ? in[moved * NON_SKIN_BINS + a] : in[a * NON_SKIN_BINS + moved]);
            }
            (along_cb ? out[b * NON_SKIN_BINS + a] : out[a * NON_SKIN_BINS + b]) = sum;
        }
    return out;
}

// Density per chroma level squared of the colours outside the widened faces, blurred.
NonSkinHistogram non_skin_density(const ImageView &image, const std::vector<FaceBox> &faces, int step)
{
    std::vector<FaceBox> widened;
    for (const FaceBox &face : faces)
        widened.push_back(part_of(face, -WIDEN_SIDES, 1 + WIDEN_SIDES, -WIDEN_TOP, 1 + WIDEN_BOTTOM));
    NonSkinHistogram counts{};
    double total = 0.0;
    for (int y = 0; y < image.height; y += step) {
        const guchar *pixel = image.row(y);
        for (int x = 0; x < image.width; x += step, pixel += step * image.channels) {
            if (transparent(image, pixel) ||
                std::any_of(widened.begin(), widened.end(), [x, y](const FaceBox &b) { return contains(b, x, y); }))
                continue;
            const Chroma c = pixel_chroma(pixel);
            counts[(c.cb / LEVELS_PER_BIN) * NON_SKIN_BINS + c.cr / LEVELS_PER_BIN] += 1.0;
            total += 1.0;
        }
    }
    NonSkinHistogram density = blur_along(blur_along(counts, false), true);
    const double scale = total > 0 ? 1.0 / (total * LEVELS_PER_BIN * LEVELS_PER_BIN) : 0.0;
    for (double &d : density)
        d *= scale;
    return density;
}

std::vector<float> local_logit_table(const ChromaGaussian &g, const NonSkinHistogram &non_skin)
{
    const double det = g.var_cb * g.var_cr - g.covariance * g.covariance;
    const double safe_det = det > 1e-9 ? det : g.var_cb * g.var_cr;
    const double covariance = det > 1e-9 ? g.covariance : 0.0;
    const double log_norm = -std::log(2 * M_PI * std::sqrt(safe_det));
    const double prior_odds = std::log(LOCAL_PRIOR / (1 - LOCAL_PRIOR));
    std::vector<float> table(std::size_t(CHROMA_LEVELS) * CHROMA_LEVELS);
    for (int cb = 0; cb < CHROMA_LEVELS; ++cb)
        for (int cr = 0; cr < CHROMA_LEVELS; ++cr) {
            const double dcb = cb - g.mean_cb, dcr = cr - g.mean_cr;
            const double distance =
                (g.var_cr * dcb * dcb - 2 * covariance * dcb * dcr + g.var_cb * dcr * dcr) / safe_det;
            const double log_skin = log_norm - 0.5 * distance;
            const double density =
                non_skin[(cb / LEVELS_PER_BIN) * NON_SKIN_BINS + cr / LEVELS_PER_BIN] + NON_SKIN_DENSITY_FLOOR;
            const double odds = std::clamp(prior_odds + log_skin - std::log(density), -LOGIT_LIMIT, LOGIT_LIMIT);
            table[std::size_t(cb) * CHROMA_LEVELS + cr] = float(LOCAL_LOGIT_WEIGHT * odds);
        }
    return table;
}

} // namespace

FaceSkinModel learn_face_skin_model(const ImageView &image, const std::vector<FaceBox> &candidates,
                                    const SkinModel &histograms)
{
    FaceSkinModel model;
    for (const SkinHistogram *h : {&histograms.skin, &histograms.non_skin})
        if (!h->counts || h->total == 0 || h->bins_r != HISTOGRAM_BINS || h->bins_g != HISTOGRAM_BINS ||
            h->bins_b != HISTOGRAM_BINS)
            return model;
    const std::vector<double> builtin = builtin_probabilities(histograms);
    const int step = sampling_step(image);
    std::vector<Chroma> samples;
    std::vector<FaceBox> used;
    for (const FaceBox &face : candidates) {
        const std::vector<Chroma> mine = face_samples(image, face, step, builtin);
        if (mine.empty())
            continue;
        samples.insert(samples.end(), mine.begin(), mine.end());
        used.push_back(face);
    }
    if (int(samples.size()) < MINIMUM_SAMPLES)
        return model;
    model.local_logits = local_logit_table(fit_gaussian(samples), non_skin_density(image, used, step));
    model.builtin_logits.resize(HISTOGRAM_CELLS);
    for (int cell = 0; cell < HISTOGRAM_CELLS; ++cell)
        model.builtin_logits[cell] = float(BUILTIN_LOGIT_WEIGHT * logit(builtin[cell]));
    model.faces = std::move(used);
    return model;
}

void classify_face_skin_row(const FaceSkinModel &model, const guchar *pixels, int channels, int count,
                            double *values)
{
    const float *local = model.local_logits.data();
    const float *builtin = model.builtin_logits.data();
    for (int x = 0; x < count; ++x, pixels += channels) {
        const Chroma c = pixel_chroma(pixels);
        const double odds = double(builtin[builtin_cell(pixels)]) + double(local[c.cb * CHROMA_LEVELS + c.cr]);
        values[x] = POSTERIOR_SCALE * MAP_SCALE / (1.0 + std::exp(-odds));
    }
}

const FaceFeatures *protected_features(const SkinModel &model)
{
    return model.faces && !model.faces->features.faces.empty() ? &model.faces->features : nullptr;
}

namespace {

// Plots one pixel of an 8-bit RGB or RGBA image in a colour, when it lies inside.
struct Plotter {
    ImageView view;
    Rgba colour;

    void operator()(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= view.width || y >= view.height)
            return;
        guchar *pixel = view.row(y) + std::size_t(x) * view.channels;
        pixel[0] = guchar(colour.r);
        pixel[1] = guchar(colour.g);
        pixel[2] = guchar(colour.b);
        if (view.channels == 4)
            pixel[3] = guchar(colour.a);
    }

    void line(int x0, int y0, int x1, int y1) const
    {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            const double t = steps ? double(i) / steps : 0.0;
            (*this)(int(std::lround(x0 + t * (x1 - x0))), int(std::lround(y0 + t * (y1 - y0))));
        }
    }
};

} // namespace

void draw_face_outlines(GdkPixbuf *image, const std::vector<FaceBox> &faces, double scale, int offset_x,
                        int offset_y)
{
    if (!is_8bit_rgb_or_rgba(image))
        return;
    const Plotter plot{image_view(image), FACE_OUTLINE_COLOUR};
    for (const FaceBox &face : faces) {
        const int left = offset_x + int(std::lround(face.x * scale));
        const int top = offset_y + int(std::lround(face.y * scale));
        const int right = offset_x + int(std::lround((face.x + face.width) * scale)) - 1;
        const int bottom = offset_y + int(std::lround((face.y + face.height) * scale)) - 1;
        plot.line(left, top, right, top);
        plot.line(left, bottom, right, bottom);
        plot.line(left, top, left, bottom);
        plot.line(right, top, right, bottom);
    }
}

void draw_landmarks(GdkPixbuf *image, const std::vector<FaceLandmarks> &faces, double scale, int offset_x,
                    int offset_y)
{
    if (!is_8bit_rgb_or_rgba(image))
        return;
    const Plotter plot{image_view(image), LANDMARK_COLOUR};
    // The runs of points joined by lines; the eyes and lips are closed.
    const struct {
        int first, last;
        bool closed;
    } runs[] = {{0, 16, false},  {17, 21, false}, {22, 26, false}, {27, 30, false}, {31, 35, false},
                {36, 41, true},  {42, 47, true},  {48, 59, true},  {60, 67, true}};
    for (const FaceLandmarks &marks : faces) {
        auto at = [&](int i) {
            const FacePoint &p = marks[std::size_t(i)];
            return std::pair{offset_x + int(std::lround(p.x * scale)), offset_y + int(std::lround(p.y * scale))};
        };
        for (const auto &run : runs) {
            for (int i = run.first; i < run.last; ++i)
                plot.line(at(i).first, at(i).second, at(i + 1).first, at(i + 1).second);
            if (run.closed)
                plot.line(at(run.last).first, at(run.last).second, at(run.first).first, at(run.first).second);
        }
    }
}
