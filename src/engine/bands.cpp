#include "engine/bands.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/blend.h"
#include "engine/pipeline.h"
#include "engine/report.h"
#include "engine/smoothing.h"
#include "engine/work_crew.h"
#include "skin/skin_model.h"

namespace {

// Columns advanced together as one work item: enough work to be worth handing out, few enough
// that every thread gets some.
constexpr int STRIP_COLUMNS = 512;

// One sliding window: its column sums, carried from band to band, and the column sums of each row
// of the current band, kept for finishing the rows.
template <typename Sum, int K>
struct Window {
    int radius = 0;
    std::vector<Sum> column;
    std::vector<Sum> band;
    int done = 0; // rows finished
    int begin = 0;
    int end = 0; // rows of the current band

    void allocate(int window_radius, int width, int band_rows)
    {
        radius = window_radius;
        column.assign(std::size_t(width) * K, Sum(0));
        band.resize(std::size_t(band_rows) * width * K);
    }
    bool busy() const { return end > begin; }
    Sum *band_row(int y, int width) { return band.data() + std::size_t(y - begin) * width * K; }

    // Advances the column sums of columns x0 .. x1 - 1 through the band's rows, keeping each row's.
    template <typename AddRow>
    void advance(int height, int width, int x0, int x1, AddRow add_row)
    {
        for (int y = begin; y < end; ++y) {
            advance_column_sums(y, 0, height, radius, x0, x1, column.data(), add_row);
            std::copy(column.begin() + std::ptrdiff_t(x0) * K, column.begin() + std::ptrdiff_t(x1) * K,
                      band_row(y, width) + std::ptrdiff_t(x0) * K);
        }
    }
};

// What one thread works in.
template <typename SmoothSum>
struct Scratch {
    std::vector<double> sums;
    std::vector<double> means;
    std::vector<guint8> marks;
    std::vector<guint8> alpha;
    std::vector<int> alpha_column;
    std::vector<int> alpha_window;
    std::vector<std::uint16_t> alpha_sums; // of a block's rows and the rows its windows reach
    std::vector<SmoothSum> smooth_column;
    std::vector<SmoothSum> smooth_window;
    std::vector<guint8> smoothed;
    std::vector<double> weights;

    Scratch(int width, std::size_t alpha_rows)
        : sums(width), means(width), marks(width), alpha(width), alpha_column(width), alpha_window(width),
          alpha_sums(alpha_rows * width), smooth_column(std::size_t(width) * 4),
          smooth_window(std::size_t(width) * 4), smoothed(std::size_t(width) * 3), weights(width)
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

template <typename SmoothSum>
struct Bands {
    const BandRun &run;
    const SelectionBands *selection;
    const BlendBands *blend;
    int width;
    int height;
    int band_rows;
    int block_rows; // of stage B: its sums start afresh in every block, which whole numbers allow
    int blocks_per_step = 1; // of stage B, while stage A runs ahead
    Window<double, 1> skin;
    std::vector<double> skin_ring;
    int alpha_radius = 0;
    int smooth_radius = 0;
    int blended = 0; // rows of stage B finished
    int block_begin = 0;
    int block_end = 0;
    SelectionRows selected;
    std::atomic<int> first_negative; // first skin-map row holding a value below 0
    std::vector<Scratch<SmoothSum>> scratch;

    Bands(const BandRun &band_run, int rows, int threads)
        : run(band_run), selection(band_run.selection), blend(band_run.blend), width(band_run.working.width),
          height(band_run.working.height), band_rows(rows), first_negative(band_run.working.height)
    {
        std::size_t alpha_rows = 0;
        block_rows = height;
        if (blend) {
            alpha_radius = effective_radius(WEIGHT_RADIUS, width, height);
            smooth_radius = effective_radius(blend->radius, width, height);
            // Blocks long enough that starting the sums afresh costs little, and without stage A
            // a few per thread.
            block_rows = std::min(height, std::max(256, 8 * smooth_radius));
            if (!selection)
                block_rows = std::min(block_rows, std::max(32, (height + 4 * threads - 1) / (4 * threads)));
            // A band height that is asked for holds for both stages.
            if (band_run.band_rows > 0)
                block_rows = std::min(height, band_run.band_rows);
            alpha_rows = std::size_t(std::min(height, block_rows + 2 * smooth_radius));
        }
        selected.overlay.width = width;
        if (selection) {
            skin.allocate(effective_radius(SKIN_MAP_RADIUS, width, height), width, band_rows);
            if (!selection->skin_map)
                skin_ring.resize(std::size_t(2 * skin.radius + 2) * width);
            if (blend) {
                // Room for stage A's band ahead of the blocks stage B is working on (see plan_band).
                selected.ring_rows =
                    std::min(height, band_rows + block_rows * (threads + 1) + 2 * smooth_radius + 8);
                selected.ring.resize(std::size_t(selected.ring_rows) * width);
            }
        } else if (blend) {
            selected.overlay = blend->overlay;
        }
        scratch.reserve(std::size_t(threads));
        for (int i = 0; i < threads; ++i)
            scratch.emplace_back(width, alpha_rows);
        blocks_per_step = threads;
    }

    // ---- stage A: skin map, its box mean, threshold, marks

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
        if (sign > 0)
            classify_skin_row(*selection->model, run.working.row(y) + std::size_t(x0) * run.working.channels,
                              run.working.channels, x1 - x0, values + x0);
        if (!add_to_column_sums(values, x0, x1, sign, column)) {
            int first = first_negative.load();
            while (y < first && !first_negative.compare_exchange_weak(first, y)) {
            }
        }
    }

    void finish_selection_row(int y, Scratch<SmoothSum> &own)
    {
        slide_along_row<double, 1>(skin.band_row(y, width), own.sums.data(), width, skin.radius);
        const bool non_negative = first_negative.load() > std::min(y + skin.radius, height - 1);
        window_means(own.sums.data(), y, skin.radius, width, height, non_negative, own.means.data());
        guint8 *marks = own.marks.data();
        if (selection->marks_row)
            selection->marks_row(y, marks);
        else
            std::fill(own.marks.begin(), own.marks.end(), 0);
        guint8 *out = blend ? selected.ring_row(y) : own.alpha.data();
        const double threshold = selection->threshold;
        const double *means = own.means.data();
        // Without short-circuits, so that the loop has no branches and vectorises; the width is
        // a local, which the byte writes cannot change.
        const int w = width;
        for (int x = 0; x < w; ++x) {
            const bool chosen =
                (marks[x] == FORCE_SKIN) | ((marks[x] != FORCE_NON_SKIN) & (means[x] >= threshold));
            out[x] = chosen ? SELECTED_ALPHA : 0;
        }
        if (selection->selected_row)
            selection->selected_row(y, out);
    }

    // ---- stage B: blend weights, selective smoothing, blend, for rows y0 .. y1 - 1

    void blend_block(int y0, int y1, Scratch<SmoothSum> &own)
    {
        // The overlay alpha summed over each WEIGHT_RADIUS window, for the block's rows and the
        // rows the smoothing's window reaches: whole numbers, so exact wherever they start.
        const int a0 = std::max(0, y0 - smooth_radius);
        const int a1 = std::min(height, y1 + smooth_radius);
        auto add_alpha_row = [&](int y, int sign, int x0, int x1, int *column) {
            const guint8 *alpha = selected.row(y);
            const int step = selected.step();
            for (int x = x0; x < x1; ++x)
                column[x] += sign * alpha[std::size_t(x) * step];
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
        auto add_pixels = [&](int y, int sign, int x0, int x1, SmoothSum *column) {
            add_selected_pixels(run.working.row(y), run.working.channels, alpha_sums(y), x0, x1, sign,
                                column);
        };
        std::fill(own.smooth_column.begin(), own.smooth_column.end(), SmoothSum(0));
        const bool keep = blend->smoothed.pixels != nullptr;
        const int smoothed_channels = keep ? blend->smoothed.channels : 3;
        for (int y = y0; y < y1; ++y) {
            advance_column_sums(y, y0, height, smooth_radius, 0, width, own.smooth_column.data(), add_pixels);
            slide_along_row<SmoothSum, 4>(own.smooth_column.data(), own.smooth_window.data(), width,
                                          smooth_radius);
            guchar *smoothed = keep ? blend->smoothed.row(y) : own.smoothed.data();
            selective_means(own.smooth_window.data(), width, smoothed, smoothed_channels);
            const std::uint16_t *sums = alpha_sums(y);
            const int rows = window_span(y, alpha_radius, height);
            double *weights = own.weights.data();
            const int w = width;
            const int r = alpha_radius;
            for (int x = 0; x < w; ++x) {
                // 0 / count is 0 where nothing is selected: a loop without branches.
                weights[x] = double(sums[x]) / double(rows * window_span(x, r, w));
            }
            blend_row(run.working.row(y), run.working.channels, smoothed, smoothed_channels,
                      blend->transformed.row(y), blend->transformed.channels, width, weights, blend->bound);
        }
    }

    // ---- the bands

    // The rows stage A takes next (a band, not so far that the ring would overwrite a row stage B
    // still needs) and the rows of stage B's blocks (as far as stage A's selection is ready).
    void plan_band()
    {
        if (selection) {
            skin.begin = skin.done;
            int end = std::min(height, skin.done + band_rows);
            if (blend)
                end = std::min(end, std::max(0, blended - smooth_radius - alpha_radius) + selected.ring_rows);
            skin.end = std::max(end, skin.begin);
        }
        if (blend) {
            block_begin = blended;
            const int ready =
                !selection || skin.done == height ? height : skin.done - smooth_radius - alpha_radius;
            int end = selection ? std::min(height, blended + block_rows * blocks_per_step) : height;
            if (end > ready)
                end = ready == height ? height : blended + (ready - blended) / block_rows * block_rows;
            block_end = std::max(end, block_begin);
        }
    }

    BandOutcome run_all(WorkCrew &crew)
    {
        const int strips = (width + STRIP_COLUMNS - 1) / STRIP_COLUMNS;
        const std::function<void(int, int)> advance = [&](int item, int member) {
            Scratch<SmoothSum> &own = scratch[std::size_t(member)];
            // Stage B's blocks first: they are the long items.
            const int blocks = (block_end - block_begin + block_rows - 1) / block_rows;
            if (item < blocks) {
                const int y0 = block_begin + item * block_rows;
                blend_block(y0, std::min(block_end, y0 + block_rows), own);
                return;
            }
            const int x0 = (item - blocks) * STRIP_COLUMNS;
            skin.advance(
                height, width, x0, std::min(width, x0 + STRIP_COLUMNS),
                [&](int y, int sign, int a, int b, double *column) { add_skin_row(y, sign, a, b, column); });
        };
        const std::function<void(int, int)> finish = [&](int item, int member) {
            finish_selection_row(skin.begin + item, scratch[std::size_t(member)]);
        };
        for (;;) {
            const int finished = blend ? blended : skin.done;
            if (finished == height)
                return BandOutcome::done;
            plan_band();
            const int skin_items = selection && skin.busy() ? strips : 0;
            const int blocks = (block_end - block_begin + block_rows - 1) / block_rows;
            if (skin_items + blocks == 0)
                return BandOutcome::failed; // cannot happen: one of the stages can always move on
            crew.run(blocks + skin_items, advance);
            if (skin_items)
                crew.run(skin.end - skin.begin, finish);
            skin.done = skin.end;
            blended = block_end;
            // Once the last row is done there is nothing left to cancel.
            const int now_finished = blend ? blended : skin.done;
            if (run.progress && !run.progress(double(now_finished) / height) && now_finished < height)
                return BandOutcome::cancelled;
        }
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

template <typename SmoothSum>
BandOutcome run_with(const BandRun &run)
{
    const int rows = band_rows_for(run);
    WorkCrew crew(run.threads);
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

BandOutcome run_bands(const BandRun &run)
{
    const int w = run.working.width;
    const int h = run.working.height;
    if (w <= 0 || h <= 0)
        return BandOutcome::done;
    if (run.blend && selective_sums_need_64_bits(run.blend->radius, w, h))
        return run_with<std::int64_t>(run);
    return run_with<std::int32_t>(run);
}
