/*
 * Carries the two user masks through a three-channel picture so that GdkPixbuf can scale or turn
 * them: red holds the add mask, green the remove mask and blue is zero. Each value is coded as one
 * of three samples and decoded back, which is exact for 0, 0.5 and 1; any other value comes back
 * as 0.5. The masks are replaced only after both new maps are filled, so a failure leaves them as
 * they were.
 */
#include "view/mask_transfer.h"

#include <algorithm>
#include <utility>

#include "core/report.h"
#include "core/work_crew.h"

namespace {

// The three mask values as picture samples and back.
constexpr guchar CLEARED = 0;
constexpr guchar NEUTRAL = 128;
constexpr guchar SET = 255;

guchar sample_of(double value)
{
    // Example: 1.0 gives 255, 0.0 gives 0, and 0.3 gives 128.
    return value == 1.0 ? SET : value == 0.0 ? CLEARED : NEUTRAL;
}

double value_of(guchar sample)
{
    // Any sample other than 0 or 255 reads as 0.5. Nearest-neighbour scaling and turning produce
    // only the coded samples.
    return sample == SET ? 1.0 : sample == CLEARED ? 0.0 : 0.5;
}

// Red holds the add mask, green the remove mask.
PixbufPtr mask_picture(const ProbMap &add, const ProbMap &remove)
{
    PixbufPtr picture = new_image(add.width, add.height, false);
    if (!picture)
        return nullptr;
    const ImageView view = image_view(picture.get());
    for (int y = 0; y < add.height; ++y) {
        guchar *p = view.row(y);
        const double *a = probmap_row(add, y);
        const double *r = probmap_row(remove, y);
        for (int x = 0; x < add.width; ++x, p += 3) {
            p[0] = sample_of(a[x]);
            p[1] = sample_of(r[x]);
            p[2] = 0;
        }
    }
    return picture;
}

bool masks_from_picture(const GdkPixbuf *picture, ProbMap &add, ProbMap &remove)
{
    const ImageView view = image_view(picture);
    ProbMap new_add;
    ProbMap new_remove;
    if (!probmap_init(new_add, view.width, view.height) || !probmap_init(new_remove, view.width, view.height))
        return false;
    // On every core: at full size the fresh pages of both maps cost more than the values.
    on_every_core(view.height, 0, 1, [&](int, int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const guchar *p = view.row(y);
            double *a = probmap_row(new_add, y);
            double *r = probmap_row(new_remove, y);
            // The step is the picture's own channel count, because the scaled or turned picture
            // comes from GdkPixbuf and is not made by mask_picture.
            for (int x = 0; x < view.width; ++x, p += view.channels) {
                a[x] = value_of(p[0]);
                r[x] = value_of(p[1]);
            }
        }
    });
    add = std::move(new_add);
    remove = std::move(new_remove);
    return true;
}

bool masks_usable(const ProbMap &add, const ProbMap &remove)
{
    // Both masks must be allocated and of equal size before any value is read.
    return add.values && remove.values && add.width == remove.width && add.height == remove.height;
}

} // namespace

bool masks_neutral(const ProbMap &add, const ProbMap &remove)
{
    auto neutral = [](const ProbMap &map) {
        return std::all_of(map.values, map.values + map.size(), [](double value) { return value == 0.5; });
    };
    // Neutral only when every value of both masks is exactly 0.5.
    return masks_usable(add, remove) && neutral(add) && neutral(remove);
}

bool scale_masks_nearest(ProbMap &add, ProbMap &remove, int width, int height)
{
    if (!masks_usable(add, remove))
        return false;
    PixbufPtr picture = mask_picture(add, remove);
    if (!picture)
        return false;
    PixbufPtr scaled(gdk_pixbuf_scale_simple(picture.get(), width, height, GDK_INTERP_NEAREST));
    // A null result from the scaling is reported as a lack of memory for the new size.
    if (!scaled) {
        reportf(ReportKind::error, "Not enough memory for a %d x %d mask.\n", width, height);
        return false;
    }
    return masks_from_picture(scaled.get(), add, remove);
}

bool turn_masks_clockwise(ProbMap &add, ProbMap &remove)
{
    if (!masks_usable(add, remove))
        return false;
    PixbufPtr picture = mask_picture(add, remove);
    PixbufPtr turned = picture ? turned_clockwise(picture.get()) : nullptr;
    // Fails, with the masks untouched, when either the mask picture or its turned copy cannot be
    // made.
    return turned && masks_from_picture(turned.get(), add, remove);
}
