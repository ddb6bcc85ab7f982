#include "retouch/bands.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/report.h"
#include "core/work_crew.h"
#include "retouch/blend.h"
#include "retouch/natural.h"
#include "retouch/smoothing.h"
#include "skin/face_skin_model.h"
#include "skin/skin_classification.h"
#include "skin/skin_model.h"

namespace {

// Stage A's sliding window: its column sums of doubles, carried down the picture row by row, and,
// when other threads finish the rows, a ring of the column sums of the rows advanced but not yet
// finished.  A picture with alpha also counts its visible pixels per column: the window's mean is
// taken over those alone.
struct SkinWindow {
    int radius = 0;
    std::vector<double> column;
    std::vector<double> ring;
    std::vector<int> visible_column;
    std::vector<int> visible_ring;
    std::vector<guint8> visible_rows; // 1 for each visible pixel of the rows the window covers
    int ring_rows = 0; // 0: each row is finished right after it is advanced, from the sums themselves

    void allocate(int window_radius, int width, int rows, bool alpha)
    {
        radius = window_radius;
        ring_rows = rows;
        column.assign(std::size_t(width), 0.0);
        ring.resize(std::size_t(rows) * width);
        if (alpha) {
            visible_column.assign(std::size_t(width), 0);
            visible_ring.resize(std::size_t(rows) * width);
            visible_rows.resize(std::size_t(2 * radius + 2) * width);
        }
    }
    double *row_sums(int y, int width)
    {
        return ring_rows ? ring.data() + std::size_t(y % ring_rows) * width : column.data();
    }
    int *visible_sums(int y, int width)
    {
        return ring_rows ? visible_ring.data() + std::size_t(y % ring_rows) * width : visible_column.data();
    }
    // A row leaves the window 2 r + 1 rows after it entered, before its slot is used again.
    guint8 *visible_flags(int y, int width)
    {
        return visible_rows.data() + std::size_t(y % (2 * radius + 2)) * width;
    }

    // Brings the column sums to row y, the row after the last one, and keeps them for finishing it.
    template <typename AddRow>
    void advance(int y, int height, int width, AddRow add_row)
    {
        advance_column_sums(y, 0, height, radius, 0, width, column.data(), add_row);
        if (ring_rows == 0)
            return;
        std::copy(column.begin(), column.end(), row_sums(y, width));
        if (!visible_column.empty())
            std::copy(visible_column.begin(), visible_column.end(), visible_sums(y, width));
    }
};

// Fully transparent pixels show nothing: the colour stored under them takes no part in the
// retouch.  Partly transparent ones take part as if they were opaque.
inline bool hidden(const guchar *pixel, int channels)
{
    return channels == 4 && pixel[3] == 0;
}

// What one thread works in.
template <typename SmoothSum>
struct Scratch {
    std::vector<double> sums;
    std::vector<guint8> marks;
    std::vector<guint8> alpha;
    std::vector<float> keep_out; // of the faces' features, when the model has them
    std::vector<int> alpha_column;
    std::vector<int> alpha_window;
    std::vector<int> visible; // stage A's visible pixels of each window of a row, with alpha
    std::vector<std::uint16_t> alpha_sums; // of a block's rows and the rows its windows reach
    std::vector<guint8> packed; // selected pixels of the rows the smoothing's window covers
    std::vector<SmoothSum> smooth_column;
    std::vector<SmoothSum> smooth_window;
    NaturalScratch natural;

    Scratch(int width, std::size_t alpha_rows, std::size_t packed_rows)
        : sums(width), marks(width), alpha(width), keep_out(width), alpha_column(width), alpha_window(width),
          visible(width),
          alpha_sums(alpha_rows * width), packed(packed_rows * width * 4), smooth_column(std::size_t(width) * 4),
          smooth_window(std::size_t(width) * 4)
    {}
};

// Stage A's selection rows, kept in a ring for stage B, or the selection read from an overlay.
struct SelectionRows {
    std::vector<guint8> ring;
    int ring_rows = 0;
    ImageView overlay;

    const guint8 *row(int y) const
    {
        return overlay.pixels ? overlay.row(y) + 3 : ring.data() + std::size_t(y % ring_rows) * overlay.width;
    }
    guint8 *ring_row(int y) { return ring.data() + std::size_t(y % ring_rows) * overlay.width; }
    int step() const { return overlay.pixels ? 4 : 1; }
};

// Adds (sign +1) or subtracts (sign -1) the selection alpha of pixels x0 .. x1 - 1, `step` bytes
// apart, into column[x].
template <int STEP>
void add_alpha(const guint8 *alpha, int sign, int x0, int x1, int *column)
{
    if (sign > 0)
        for (int x = x0; x < x1; ++x)
            column[x] += alpha[std::size_t(x) * STEP];
    else
        for (int x = x0; x < x1; ++x)
            column[x] -= alpha[std::size_t(x) * STEP];
}

// R, G, B and 1 of each visible pixel of a row whose blend-weight sum is positive, 0 for the others:
// four bytes a pixel, so that the smoothing's column sums are advanced by a loop over plain arrays.
template <int CHANNELS>
void pack_selected_pixels(const guchar *pixels, const std::uint16_t *alpha_sums, int width, guint8 *packed)
{
    // A pixel's bytes are read as one word, R in its lowest byte, and the byte after B becomes 1.
    // Without alpha the last pixel of a row has no byte after it: it is packed byte by byte.
    static_assert(std::endian::native == std::endian::little);
    const int words = CHANNELS == 4 ? width : width - 1;
    for (int x = 0; x < words; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, pixels + std::size_t(x) * CHANNELS, sizeof pixel);
        const bool visible = CHANNELS == 3 || (pixel >> 24) != 0;
        const std::uint32_t keep = (alpha_sums[x] > 0) & visible ? 0xffffffffu : 0;
        const std::uint32_t word = ((pixel & 0x00ffffffu) | 0x01000000u) & keep;
        std::memcpy(packed + std::size_t(x) * 4, &word, sizeof word);
    }
    for (int x = std::max(0, words); x < width; ++x) {
        const guchar *pixel = pixels + std::size_t(x) * CHANNELS;
        const guint8 keep = alpha_sums[x] > 0 ? 0xff : 0;
        for (int c = 0; c < 3; ++c)
            packed[std::size_t(x) * 4 + c] = pixel[c] & keep;
        packed[std::size_t(x) * 4 + 3] = 1 & keep;
    }
}

// column[i] += added[i] - dropped[i] for the n sums of a row; either row may be absent.  Whole
// numbers, so the order of the additions does not matter.
template <typename Sum>
void add_packed_rows(const guint8 *added, const guint8 *dropped, std::size_t n, Sum *column)
{
    if (added && dropped)
        for (std::size_t i = 0; i < n; ++i)
            column[i] += Sum(int(added[i]) - int(dropped[i]));
    else if (added)
        for (std::size_t i = 0; i < n; ++i)
            column[i] += added[i];
    else if (dropped)
        for (std::size_t i = 0; i < n; ++i)
            column[i] -= dropped[i];
}

// Rows of a picture kept in a ring: row y sits in slot y % rows.
struct RowRing {
    std::vector<guchar> bytes;
    std::size_t stride = 0;
    int rows = 0;

    void allocate(int ring_rows, int width, int channels)
    {
        rows = ring_rows;
        stride = std::size_t(width) * channels;
        bytes.resize(stride * std::size_t(rows));
    }
    guchar *row(int y) { return bytes.data() + std::size_t(y % rows) * stride; }
};

template <typename SmoothSum>
struct Bands {
    const BandRun &run;
    const SelectionBands *selection;
    const BlendBands *blend;
    const RowStream *stream;
    int width;
    int height;
    int band_rows;
    int block_rows; // of stage B: its sums start afresh in every block, which whole numbers allow
    bool spread_selection; // stage A alone on several threads
    const FaceFeatures *features; // kept out of the selection, or null
    // Of the thread that advances stage A's column sums, with features: how much of each pixel of
    // a row is hair, and the built-in model's map values there.
    std::vector<float> hair;
    std::vector<double> builtin_values;
    SkinWindow skin;
    // Of stage A, for each number of rows a window spans: per column the least sum whose mean
    // reaches the threshold, so that no row divides.
    std::vector<std::vector<double>> least_sums;
    std::vector<double> skin_ring;
    int alpha_radius = 0;
    int smooth_radius = 0; // of the natural method, its reach
    const bool natural;
    NaturalScales natural_scales;
    BlendBound bound;
    SelectionRows selected;
    std::atomic<int> first_negative; // first skin-map row holding a value below 0
    std::vector<Scratch<SmoothSum>> scratch;
    // With a stream: the working rows read and not yet left behind by every window, and the
    // retouched rows not yet written.
    RowRing read_rows;
    RowRing written_rows;
    bool take_turns = false; // one thread: reading, retouching and writing never overlap

    Bands(const BandRun &band_run, int rows, int threads)
        : run(band_run), selection(band_run.selection), blend(band_run.blend), stream(band_run.stream),
          width(band_run.working.width), height(band_run.working.height), band_rows(rows),
          spread_selection(selection && !blend && threads > 1),
          features(selection ? protected_features(*selection->model) : nullptr),
          natural(band_run.settings.method == RetouchMethod::natural), first_negative(band_run.working.height)
    {
        natural_scales = ::natural_scales(band_run.settings);
        std::size_t alpha_rows = 0;
        block_rows = height;
        if (blend) {
            alpha_radius = effective_radius(band_run.settings.weight_radius, width, height);
            smooth_radius = effective_radius(band_run.settings.smoothing_radius, width, height);

            bound = blend_bound(band_run.settings.allowable_distortion);
            // Blocks long enough that starting the sums afresh costs little; behind stage A on
            // several threads short enough that the threads end together, and without stage A a
            // few per thread.
            block_rows = std::min(height, std::max(selection && threads > 1 ? 128 : 256, 8 * smooth_radius));
            // The natural method reaches far (a share of the picture's size) and recomputes only the
            // grid rows it reaches beyond its block: blocks of twice its reach keep the rings small.
            if (natural) {
                alpha_radius = 0;
                smooth_radius = std::min(natural_scales.reach, height);
                block_rows = std::min(height, std::max(256, 2 * smooth_radius));
            }
            if (!selection)
                block_rows = std::min(block_rows, std::max(32, (height + 4 * threads - 1) / (4 * threads)));
            // A band height that is asked for holds for both stages.
            if (band_run.band_rows > 0)
                block_rows = std::min(height, band_run.band_rows);
            alpha_rows = natural ? 0 : std::size_t(std::min(height, block_rows + 2 * smooth_radius));
        }
        selected.overlay.width = width;
        if (selection) {
            // Alone on several threads, stage A keeps the column sums of a few bands' rows.
            skin.allocate(effective_radius(band_run.settings.skin_map_radius, width, height), width,
                          spread_selection ? std::min(height, band_rows * (threads + 2)) : 0,
                          band_run.working.channels == 4);
            if (!selection->skin_map)
                skin_ring.resize(std::size_t(2 * skin.radius + 2) * width);
            if (!natural)
                find_least_sums();
            if (blend) {
                // Room for stage A's band ahead of the blocks stage B is working on (see selection_limit).
                selected.ring_rows =
                    std::min(height, band_rows + block_rows * (threads + 1) + 2 * smooth_radius + 8);
                selected.ring.resize(std::size_t(selected.ring_rows) * width);
            }
        } else if (blend) {
            selected.overlay = blend->overlay;
        }
        if (stream) {
            // Stage A may run ahead of the oldest unfinished block as far as its ring of
            // selection rows allows (selection_limit), and its window reaches further still.
            read_rows.allocate(std::min(height, selected.ring_rows + skin.radius + smooth_radius + band_rows),
                               width, run.working.channels);
            written_rows.allocate(std::min(height, block_rows * (threads + 2)), width, run.working.channels);
            take_turns = threads == 1;
        }
        const std::size_t packed_rows = std::min<std::size_t>(std::size_t(2 * smooth_radius + 2), alpha_rows);
        scratch.reserve(std::size_t(threads));
        for (int i = 0; i < threads; ++i)
            scratch.emplace_back(width, alpha_rows, blend ? packed_rows : 0);
    }

    const guchar *working_row(int y) { return stream ? read_rows.row(y) : run.working.row(y); }

    // ---- stage A: skin map, its box mean, threshold, marks

    void find_least_sums()
    {
        const int spans = 2 * skin.radius + 2;
        least_sums.resize(std::size_t(spans));
        for (int y = 0; y < height; ++y) {
            const int rows = window_span(y, skin.radius, height);
            std::vector<double> &least = least_sums[std::size_t(rows)];
            if (!least.empty())
                continue;
            std::vector<double> by_span(std::size_t(spans), 0.0);
            std::vector<char> known(std::size_t(spans), 0);
            least.resize(std::size_t(width));
            for (int x = 0; x < width; ++x) {
                const int span = window_span(x, skin.radius, width);
                if (!known[std::size_t(span)]) {
                    by_span[std::size_t(span)] = least_sum_reaching(run.settings.skin_threshold, double(rows) * span);
                    known[std::size_t(span)] = 1;
                }
                least[std::size_t(x)] = by_span[std::size_t(span)];
            }
        }
    }

    // Row y of the skin map: the caller's map, or a ring of the rows the box mean's window covers
    // (a row is subtracted 2 r + 1 rows after it was added, before its slot is used again).
    double *skin_values(int y)
    {
        if (selection->skin_map)
            return selection->skin_map + std::size_t(y) * width;
        return skin_ring.data() + std::size_t(y % (2 * skin.radius + 2)) * width;
    }

    void add_skin_row(int y, int sign, int x0, int x1, double *column)
    {
        double *values = skin_values(y);
        const int channels = run.working.channels;
        // A row leaving the window may have left the stream's ring too: only rows entering it
        // are read, and with alpha which of their pixels are visible is kept until they leave.
        guint8 *visible = channels == 4 ? skin.visible_flags(y, width) : nullptr;
        if (sign > 0) {
            const guchar *pixels = working_row(y);
            classify_skin_row(*selection->model, pixels + std::size_t(x0) * channels, channels, x1 - x0,
                              values + x0);
            if (features)
                limit_in_hair(y, x0, x1, values);
            if (visible)
                for (int x = x0; x < x1; ++x) {
                    visible[x] = !hidden(pixels + std::size_t(x) * 4, 4);
                    if (!visible[x])
                        values[x] = 0.0;
                }
        }
        if (visible)
            for (int x = x0; x < x1; ++x)
                skin.visible_column[std::size_t(x)] += visible[x] * sign;
        if (!add_to_column_sums(values, x0, x1, sign, column)) {
            int first = first_negative.load();
            while (y < first && !first_negative.compare_exchange_weak(first, y)) {
            }
        }
    }

    // Where hair may be around a head, the picture's own model selects no more than the built-in one.
    void limit_in_hair(int y, int x0, int x1, double *values)
    {
        hair.resize(std::size_t(width));
        builtin_values.resize(std::size_t(width));
        hair_row(*features, y, width, hair.data());
        while (x0 < x1 && hair[std::size_t(x0)] == 0.0f)
            ++x0;
        while (x1 > x0 && hair[std::size_t(x1 - 1)] == 0.0f)
            --x1;
        if (x0 == x1)
            return;
        classify_row_by_histograms(*selection->model, working_row(y) + std::size_t(x0) * run.working.channels,
                                   run.working.channels, x1 - x0, builtin_values.data() + x0);
        for (int x = x0; x < x1; ++x) {
            const double widened = values[x] - builtin_values[std::size_t(x)];
            if (widened > 0)
                values[x] -= hair[std::size_t(x)] * widened;
        }
    }

    void finish_selection_row(int y, Scratch<SmoothSum> &own)
    {
        slide_along_row<double, 1>(skin.row_sums(y, width), own.sums.data(), width, skin.radius);
        guint8 *marks = own.marks.data();
        if (selection->marks_row)
            selection->marks_row(y, marks);
        else
            std::fill(own.marks.begin(), own.marks.end(), 0);
        guint8 *out = blend ? selected.ring_row(y) : own.alpha.data();
        if (natural)
            select_softly(y, own, out);
        else if (run.working.channels == 4)
            select_visible(y, own, out);
        else
            select_opaque(y, own, out);
        if (features)
            keep_features_out(y, marks, out, own);
        if (selection->selected_row)
            selection->selected_row(y, out);
    }

    // A mean of values that are all at least 0 stands for 0 when it rounds below it (see
    // mean_of_sums).
    bool window_non_negative(int y) const { return first_negative.load() > std::min(y + skin.radius, height - 1); }

    // Otherwise a mean reaches the threshold where its sum reaches the least sum.
    void select_opaque(int y, Scratch<SmoothSum> &own, guint8 *out) const
    {
        const bool all_reach = window_non_negative(y) && run.settings.skin_threshold <= 0.0;
        const double *least = least_sums[std::size_t(window_span(y, skin.radius, height))].data();
        const guint8 *marks = own.marks.data();
        const double *sums = own.sums.data();
        // Without short-circuits, so that the loop has no branches and vectorises; the width is
        // a local, which the byte writes cannot change.
        const int w = width;
        for (int x = 0; x < w; ++x) {
            const bool chosen = (marks[x] == FORCE_SKIN) |
                                ((marks[x] != FORCE_NON_SKIN) & (all_reach | (sums[x] >= least[x])));
            out[x] = chosen ? SELECTED_ALPHA : 0;
        }
    }

    void select_softly(int y, Scratch<SmoothSum> &own, guint8 *out)
    {
        const bool alpha = run.working.channels == 4;
        if (alpha)
            slide_along_row<int, 1>(skin.visible_sums(y, width), own.visible.data(), width, skin.radius);
        soft_selection_row(run.settings.skin_threshold, run.settings.natural_look.softness, own.sums.data(),
                           alpha ? own.visible.data() : nullptr, window_span(y, skin.radius, height), skin.radius,
                           own.marks.data(), working_row(y), run.working.channels, width, out);
    }

    // The faces' features weigh the selection down softly; the user's marks for skin still win.
    void keep_features_out(int y, const guint8 *marks, guint8 *out, Scratch<SmoothSum> &own)
    {
        float *keep = own.keep_out.data();
        feature_keep_out_row(*features, y, width, keep);
        for (int x = 0; x < width; ++x)
            if (marks[x] != FORCE_SKIN)
                out[x] = guint8(std::lround(out[x] * keep[x]));
    }

    // Row y of a picture with alpha: a window's mean is taken over its visible pixels, and a
    // fully transparent pixel is never selected, whatever the marks say.  Where every pixel of
    // the window is visible, the mean compares with the threshold as the least sums do.
    void select_visible(int y, Scratch<SmoothSum> &own, guint8 *out)
    {
        slide_along_row<int, 1>(skin.visible_sums(y, width), own.visible.data(), width, skin.radius);
        const bool non_negative = window_non_negative(y);
        const guchar *pixel = working_row(y);
        const double threshold = run.settings.skin_threshold;
        const guint8 *marks = own.marks.data();
        const double *sums = own.sums.data();
        const int *visible = own.visible.data();
        for (int x = 0; x < width; ++x, pixel += 4) {
            const bool reaches =
                visible[x] > 0 && mean_of_sums(sums[x], double(visible[x]), non_negative) >= threshold;
            const bool chosen = !hidden(pixel, 4) && (marks[x] == FORCE_SKIN ||
                                                      (marks[x] != FORCE_NON_SKIN && reaches));
            out[x] = chosen ? SELECTED_ALPHA : 0;
        }
    }

    // ---- stage B: blend weights, selective smoothing, blend, for rows y0 .. y1 - 1

    void blend_block(int y0, int y1, Scratch<SmoothSum> &own)
    {
        if (natural)
            return natural_block(run.settings, natural_scales, natural_rows(), y0, y1, own.natural);
        // The overlay alpha summed over each weight-radius window, for the block's rows and the
        // rows the smoothing's window reaches: whole numbers, so exact wherever they start.
        const int a0 = std::max(0, y0 - smooth_radius);
        const int a1 = std::min(height, y1 + smooth_radius);
        auto add_alpha_row = [&](int y, int sign, int x0, int x1, int *column) {
            if (selected.step() == 1)
                add_alpha<1>(selected.row(y), sign, x0, x1, column);
            else
                add_alpha<4>(selected.row(y), sign, x0, x1, column);
        };
        std::fill(own.alpha_column.begin(), own.alpha_column.end(), 0);
        for (int y = a0; y < a1; ++y) {
            advance_column_sums(y, a0, height, alpha_radius, 0, width, own.alpha_column.data(),
                                add_alpha_row);
            slide_along_row<int, 1>(own.alpha_column.data(), own.alpha_window.data(), width, alpha_radius);
            std::copy(own.alpha_window.begin(), own.alpha_window.end(),
                      own.alpha_sums.begin() + std::ptrdiff_t(y - a0) * width);
        }
        auto alpha_sums = [&](int y) { return own.alpha_sums.data() + std::size_t(y - a0) * width; };
        // A row is packed when the window first reaches it and dropped 2 r + 1 rows later, so
        // 2 r + 2 slots hold every row in between.
        const int slots = std::min(2 * smooth_radius + 2, a1 - a0);
        const std::size_t n = std::size_t(width) * 4;
        auto packed_row = [&](int v) { return own.packed.data() + std::size_t((v - a0) % slots) * n; };
        auto pack = [&](int v) {
            if (run.working.channels == 3)
                pack_selected_pixels<3>(working_row(v), alpha_sums(v), width, packed_row(v));
            else
                pack_selected_pixels<4>(working_row(v), alpha_sums(v), width, packed_row(v));
            return packed_row(v);
        };
        SmoothSum *column = own.smooth_column.data();
        std::fill(own.smooth_column.begin(), own.smooth_column.end(), SmoothSum(0));
        for (int v = std::max(0, y0 - smooth_radius); v < std::min(height, y0 + smooth_radius); ++v)
            add_packed_rows<SmoothSum>(pack(v), nullptr, n, column);
        for (int y = y0; y < y1; ++y) {
            const guint8 *dropped = y > y0 && y - 1 - smooth_radius >= 0 ? packed_row(y - 1 - smooth_radius) : nullptr;
            const guint8 *added = y + smooth_radius < height ? pack(y + smooth_radius) : nullptr;
            add_packed_rows(added, dropped, n, column);
            slide_along_row<SmoothSum, 4>(column, own.smooth_window.data(), width, smooth_radius);
            finish_blend_row(y, own.smooth_window.data(), alpha_sums(y));
        }
    }

    NaturalRows natural_rows()
    {
        NaturalRows rows;
        rows.width = width;
        rows.height = height;
        rows.working = [this](int y) { return working_row(y); };
        rows.working_channels = run.working.channels;
        rows.selection = [this](int y) { return selected.row(y); };
        rows.selection_step = selected.step();
        rows.marks = blend->marks_row ? blend->marks_row : selection ? selection->marks_row : nullptr;
        rows.out = [this](int y) { return stream ? written_rows.row(y) : blend->transformed.row(y); };
        rows.out_channels = stream ? run.working.channels : blend->transformed.channels;
        if (blend->smoothed.pixels)
            rows.smoothed = [this](int y) { return blend->smoothed.row(y); };
        rows.smoothed_channels = blend->smoothed.channels;
        return rows;
    }

    // Row y of the smoothed picture, when it is kept, and of the retouched one, from the row's
    // window sums of the smoothing and of the blend weights.  Where no weight reaches a pixel the
    // blend copies it, and unless the smoothed picture is kept its mean is not needed there.
    void finish_blend_row(int y, const SmoothSum *window, const std::uint16_t *alpha_sums)
    {
        const bool keep = blend->smoothed.pixels != nullptr;
        const guchar *working = working_row(y);
        const int working_channels = run.working.channels;
        guchar *smoothed = keep ? blend->smoothed.row(y) : nullptr;
        const int smoothed_channels = blend->smoothed.channels;
        if (keep)
            selective_means(window, width, smoothed, smoothed_channels);
        guchar *out = stream ? written_rows.row(y) : blend->transformed.row(y);
        const int out_channels = stream ? working_channels : blend->transformed.channels;
        const int rows = window_span(y, alpha_radius, height);
        for (int x = 0; x < width; ++x, working += working_channels, out += out_channels) {
            if (out_channels == 4)
                out[3] = working_channels == 4 ? working[3] : 255;
            if (alpha_sums[x] == 0 || hidden(working, working_channels)) {
                out[0] = working[0];
                out[1] = working[1];
                out[2] = working[2];
                continue;
            }
            guchar mean[3];
            const guchar *target = mean;
            if (keep)
                target = smoothed + std::size_t(x) * smoothed_channels;
            else
                selective_mean_pixel(window + std::size_t(x) * 4, mean);
            blend_pixel(working, target, out,
                        double(alpha_sums[x]) / double(rows * window_span(x, alpha_radius, width)), bound);
        }
    }

    // ---- stage A on one thread: each row's column sums and then the row itself

    void advance_skin_rows(int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            skin.advance(y, height, width,
                         [&](int v, int sign, int a, int b, double *column) { add_skin_row(v, sign, a, b, column); });
    }

    void select_rows(int y0, int y1, Scratch<SmoothSum> &own)
    {
        for (int y = y0; y < y1; ++y) {
            advance_skin_rows(y, y + 1);
            finish_selection_row(y, own);
        }
    }

    // ---- stage A alone on every thread: the calling thread carries the column sums down the
    // picture, as far as the ring of kept column sums allows, and every thread finishes bands of
    // rows whose column sums are ready

    // Bands or blocks, finished in any order.
    struct FinishedUnits {
        std::vector<char> finished;
        int oldest = 0; // the first unit not finished
        int rows = 0;   // of the finished units

        void mark(int unit, int unit_rows)
        {
            finished[std::size_t(unit)] = 1;
            rows += unit_rows;
            while (oldest < int(finished.size()) && finished[std::size_t(oldest)])
                ++oldest;
        }
    };

    // What every thread of a schedule shares besides its counts.  Each kind of thread waits on a
    // condition of its own and is woken only by what it waits for: with many threads, waking all
    // of them for every change costs more than the work.
    struct Sharing {
        std::mutex mutex;
        std::condition_variable changed;        // the helpers (members 1 and up)
        std::condition_variable caller_changed; // the calling thread (member 0)
        std::condition_variable reader_changed; // the stream's reader
        std::condition_variable writer_changed; // the stream's writer
        bool cancelled = false;

        void wait(int member, std::unique_lock<std::mutex> &lock)
        {
            (member == 0 ? caller_changed : changed).wait(lock);
        }
        void wake_members()
        {
            changed.notify_all();
            caller_changed.notify_all();
        }
        void wake_everyone()
        {
            wake_members();
            reader_changed.notify_all();
            writer_changed.notify_all();
        }
    };

    struct SelectionSchedule : Sharing {
        int advanced = 0;  // rows whose column sums are kept
        int next_band = 0; // to be finished
        FinishedUnits bands;
    };

    int selection_band_count() const { return (height + band_rows - 1) / band_rows; }
    int selection_band_end(int band) const { return std::min(height, (band + 1) * band_rows); }

    void share_selection(int member, SelectionSchedule &schedule)
    {
        Scratch<SmoothSum> &own = scratch[std::size_t(member)];
        std::unique_lock<std::mutex> lock(schedule.mutex);
        int reported = -1;
        for (;;) {
            if (!keep_sharing(member, schedule, schedule.bands.rows, reported, lock))
                return;
            if (member == 0 ? schedule.bands.rows == height : schedule.next_band == selection_band_count()) {
                if (member != 0 || caller_done(schedule.bands.rows, reported))
                    return;
                continue; // the last rows are reported first
            }
            if (member == 0 && schedule.advanced < height) {
                const int begin = schedule.advanced;
                const int end =
                    std::min({height, begin + band_rows, schedule.bands.oldest * band_rows + skin.ring_rows});
                if (end > begin) {
                    lock.unlock();
                    advance_skin_rows(begin, end);
                    lock.lock();
                    schedule.advanced = end;
                    schedule.wake_members();
                    continue;
                }
            }
            const int band = schedule.next_band;
            if (band < selection_band_count() && selection_band_end(band) <= schedule.advanced) {
                ++schedule.next_band;
                lock.unlock();
                for (int y = band * band_rows; y < selection_band_end(band); ++y)
                    finish_selection_row(y, own);
                lock.lock();
                schedule.bands.mark(band, selection_band_end(band) - band * band_rows);
                schedule.wake_members();
                continue;
            }
            schedule.wait(member, lock);
        }
    }

    // The calling thread is done once every row is finished and, with progress, that was reported
    // (the rows may finish while a report lets go of the lock).
    bool caller_done(int finished, int reported) const
    {
        return finished == height && (!run.progress || reported == height);
    }

    // With the schedule's lock held: false once the run is cancelled.  The calling thread (member
    // 0) first reports `finished` rows when they changed since `reported`, and marks the run
    // cancelled when the caller stops it before the last row.
    bool keep_sharing(int member, Sharing &sharing, int finished, int &reported,
                      std::unique_lock<std::mutex> &lock)
    {
        if (sharing.cancelled)
            return false;
        if (member != 0 || !run.progress || finished == reported)
            return true;
        reported = finished;
        lock.unlock();
        const bool go_on = run.progress(double(finished) / height);
        lock.lock();
        // Once the last row is done there is nothing left to cancel.
        if (go_on || finished == height)
            return true;
        sharing.cancelled = true;
        sharing.wake_everyone();
        return false;
    }

    // ---- both stages, or stage B alone, on every thread: the calling thread runs stage A band by
    // band, as far as the ring of selection rows allows, and every thread takes stage B's blocks
    // as soon as stage A has selected the rows they reach

    struct Schedule : Sharing {
        int selected = 0;   // rows of stage A finished
        int next_block = 0; // of stage B, to be taken
        FinishedUnits blocks;
        int waiting_helpers = 0;
        // With a stream:
        int read = 0;                // working rows read
        int handed = 0;              // retouched rows handed to the writer
        bool writer_waiting = false; // for a row not yet retouched
        bool writer_done = false;
        bool stream_failed = false;
    };

    int block_count() const { return blend ? (height + block_rows - 1) / block_rows : 0; }
    int block_end(int block) const { return std::min(height, (block + 1) * block_rows); }

    bool block_ready(int block, const Schedule &schedule) const
    {
        const int reach = std::min(height, block_end(block) + smooth_radius + alpha_radius);
        return (!selection || schedule.selected >= reach) && room_to_write(block, schedule);
    }

    // The ring of retouched rows has room for the block's rows.
    bool room_to_write(int block, const Schedule &schedule) const
    {
        return !stream || block_end(block) <= rows_written(schedule) + written_rows.rows;
    }

    bool next_block_ready(const Schedule &schedule) const
    {
        return schedule.next_block < block_count() && block_ready(schedule.next_block, schedule);
    }

    // ---- the stream: rows read ahead of stage A, retouched rows handed to the writer in order

    // The last row handed may still be in the writer's hands until it asks for the next.
    int rows_written(const Schedule &schedule) const
    {
        return schedule.writer_waiting || schedule.writer_done ? schedule.handed
                                                               : std::max(0, schedule.handed - 1);
    }

    int rows_retouched(const Schedule &schedule) const
    {
        return schedule.blocks.oldest == block_count() ? height : schedule.blocks.oldest * block_rows;
    }

    // Stage A's window reaches skin.radius rows below the rows it selects.
    int selectable_rows(const Schedule &schedule) const
    {
        return !stream || schedule.read == height ? height : schedule.read - skin.radius;
    }

    void stop_stream(Schedule &schedule)
    {
        if (!schedule.cancelled)
            schedule.stream_failed = true;
        schedule.cancelled = true;
        schedule.wake_everyone();
    }

    // Reads a few rows, as far as the ring allows: its oldest rows are still reached by the oldest
    // unfinished block.  With the lock held; false when there was nothing to read or reading failed.
    bool read_some(Schedule &schedule, std::unique_lock<std::mutex> &lock)
    {
        constexpr int ROWS_AT_ONCE = 16;
        const int limit = std::min(height, std::max(0, schedule.blocks.oldest * block_rows - smooth_radius) +
                                               read_rows.rows);
        const int begin = schedule.read;
        if (!stream || begin >= limit)
            return false;
        const int end = std::min(limit, begin + ROWS_AT_ONCE);
        lock.unlock();
        bool ok = true;
        for (int y = begin; y < end && ok; ++y)
            ok = stream->read_row(y, read_rows.row(y));
        lock.lock();
        if (!ok) {
            stop_stream(schedule);
            return false;
        }
        schedule.read = end;
        // Only stage A, on the calling thread, waits for rows read.
        schedule.caller_changed.notify_all();
        return true;
    }

    void read_all(Schedule &schedule)
    {
        std::unique_lock<std::mutex> lock(schedule.mutex);
        while (!schedule.cancelled && schedule.read < height)
            if (!read_some(schedule, lock) && !schedule.cancelled)
                schedule.reader_changed.wait(lock);
    }

    // On the writer's thread: the next retouched row once it is finished; null once the run stops.
    const guchar *next_written_row(Schedule &schedule)
    {
        std::unique_lock<std::mutex> lock(schedule.mutex);
        const bool had_room =
            schedule.next_block == block_count() || room_to_write(schedule.next_block, schedule);
        schedule.writer_waiting = true;
        // Taking turns, the calling thread waits for the writer to wait; the others wait for room
        // only when the ring of retouched rows is full.
        if (take_turns || (!had_room && next_block_ready(schedule)))
            schedule.wake_members();
        schedule.writer_changed.wait(
            lock, [&] { return schedule.cancelled || rows_retouched(schedule) > schedule.handed; });
        schedule.writer_waiting = false;
        if (schedule.cancelled)
            return nullptr;
        return written_rows.row(schedule.handed++);
    }

    void write_all(Schedule &schedule)
    {
        const bool written = stream->write_rows([&] { return next_written_row(schedule); });
        std::lock_guard<std::mutex> lock(schedule.mutex);
        schedule.writer_done = true;
        if (!written || schedule.handed < height)
            stop_stream(schedule);
        schedule.wake_everyone();
    }

    // The row stage A may not reach yet: the ring would overwrite a row the oldest unfinished
    // block still reads.
    int selection_limit(const Schedule &schedule) const
    {
        if (!blend || schedule.blocks.oldest == block_count())
            return height;
        return std::max(0, schedule.blocks.oldest * block_rows - smooth_radius - alpha_radius) +
               selected.ring_rows;
    }

    // Stage A runs on the calling thread alone and sets the pace: while it has rows to select, the
    // calling thread leaves ready blocks to helpers that wait for one (each ready block wakes them).
    bool leaves_blocks_to_helpers(const Schedule &schedule) const
    {
        return selection && schedule.selected < height && schedule.waiting_helpers > 0;
    }

    void share_work(int member, Schedule &schedule)
    {
        Scratch<SmoothSum> &own = scratch[std::size_t(member)];
        std::unique_lock<std::mutex> lock(schedule.mutex);
        int reported = -1;
        for (;;) {
            if (!keep_sharing(member, schedule, blend ? schedule.blocks.rows : schedule.selected, reported,
                              lock))
                return;
            // Read after the report, which lets go of the lock.
            const int finished = blend ? schedule.blocks.rows : schedule.selected;
            if (member == 0 ? finished == height : schedule.next_block == block_count()) {
                if (member != 0 || caller_done(finished, reported))
                    return;
                continue; // the last rows are reported first
            }
            // Taking turns, the calling thread works only while the writer waits for rows.
            if (take_turns && !schedule.writer_waiting && !schedule.writer_done) {
                schedule.wait(member, lock);
                continue;
            }
            if (member == 0 && selection && schedule.selected < height) {
                const int begin = schedule.selected;
                const int end = std::min(
                    {height, begin + band_rows, selection_limit(schedule), selectable_rows(schedule)});
                if (end > begin) {
                    lock.unlock();
                    select_rows(begin, end, own);
                    lock.lock();
                    schedule.selected = end;
                    if (next_block_ready(schedule))
                        schedule.changed.notify_all();
                    continue;
                }
            }
            if (next_block_ready(schedule) && (member != 0 || !leaves_blocks_to_helpers(schedule))) {
                const int block = schedule.next_block++;
                lock.unlock();
                blend_block(block * block_rows, block_end(block), own);
                lock.lock();
                schedule.blocks.mark(block, block_end(block) - block * block_rows);
                // The oldest unfinished block limits stage A, the reader and the writer.
                schedule.caller_changed.notify_all();
                schedule.reader_changed.notify_all();
                schedule.writer_changed.notify_all();
                continue;
            }
            if (take_turns && read_some(schedule, lock))
                continue;
            if (schedule.cancelled)
                continue;
            schedule.waiting_helpers += member != 0;
            schedule.wait(member, lock);
            schedule.waiting_helpers -= member != 0;
        }
    }

    BandOutcome run_all(WorkCrew &crew)
    {
        if (spread_selection) {
            SelectionSchedule schedule;
            schedule.bands.finished.assign(std::size_t(selection_band_count()), 0);
            crew.run_on_every_member([&](int member) { share_selection(member, schedule); });
            return schedule.cancelled ? BandOutcome::cancelled : BandOutcome::done;
        }
        Schedule schedule;
        schedule.blocks.finished.assign(std::size_t(block_count()), 0);
        std::thread reader;
        std::thread writer;
        if (stream) {
            writer = std::thread([&] { write_all(schedule); });
            if (!take_turns)
                reader = std::thread([&] { read_all(schedule); });
        }
        crew.run_on_every_member([&](int member) { share_work(member, schedule); });
        for (std::thread *thread : {&reader, &writer})
            if (thread->joinable())
                thread->join();
        if (schedule.stream_failed)
            return BandOutcome::failed;
        return schedule.cancelled ? BandOutcome::cancelled : BandOutcome::done;
    }
};

// Rows per band of stage A.
int band_rows_for(const BandRun &run)
{
    if (run.band_rows > 0)
        return run.band_rows;
    // Stage A's column sums of a band stay in the processor's cache until its rows are finished.
    constexpr std::size_t BAND_BYTES = std::size_t(256) << 10;
    return int(
        std::clamp<std::size_t>(BAND_BYTES / (std::size_t(run.working.width) * sizeof(double)), 1, 32));
}

// Threads for the run.  With both stages, stage A runs on one thread and sets the pace, and a few
// threads keep up with it in stage B (its blocks cost about twice stage A's rows): more would only
// wait, each with its scratch and a block more in the rings.
int crew_threads(const BandRun &run)
{
    constexpr int THREADS_BEHIND_STAGE_A = 6;
    const int threads = crew_size_for(run.threads);
    return run.selection && run.blend ? std::min(threads, THREADS_BEHIND_STAGE_A) : threads;
}

template <typename SmoothSum>
BandOutcome run_with(const BandRun &run)
{
    const int rows = band_rows_for(run);
    WorkCrew crew(crew_threads(run));
    try {
        Bands<SmoothSum> bands(run, std::min(rows, run.working.height), crew.size());
        return bands.run_all(crew);
    } catch (const std::bad_alloc &) {
        reportf(ReportKind::error, "Not enough memory for retouching a %d x %d picture in bands.\n",
                run.working.width, run.working.height);
        return BandOutcome::failed;
    }
}

} // namespace

BandOutcome run_bands(const BandRun &given)
{
    const int w = given.working.width;
    const int h = given.working.height;
    BandRun run = given;
    run.settings = settings_for_picture(given.settings, w, h);
    if (w <= 0 || h <= 0)
        return BandOutcome::done;
    if (run.blend && selective_sums_need_64_bits(run.settings.smoothing_radius, w, h))
        return run_with<std::int64_t>(run);
    return run_with<std::int32_t>(run);
}
