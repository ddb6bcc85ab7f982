/*
 * Fills a new 8-bit image from a row reader, top row first, until the reader stops; rows never
 * read are painted MISSING_ROW_COLOUR, and an orientation other than 1 is kept as the
 * "orientation" option.
 */
#include "files/picture_rows.h"

PixbufPtr read_all_rows(RowReader &reader, bool &complete)
{
    const RowPictureInfo &info = reader.info;
    PixbufPtr picture(gdk_pixbuf_new(GDK_COLORSPACE_RGB, info.channels == 4, 8, info.width, info.height));
    if (!picture) {
        reader.problem = "not enough memory for the picture";
        complete = false;
        return nullptr;
    }
    const ImageView view = image_view(picture.get());
    int y = 0;
    while (y < info.height && reader.read_row(view.row(y)))
        ++y;
    // finish() runs only when every row arrived, because && skips it once a row failed.
    complete = y == info.height && reader.finish();
    if (y < info.height) {
        PixbufPtr missing(gdk_pixbuf_new_subpixbuf(picture.get(), 0, y, info.width, info.height - y));
        gdk_pixbuf_fill(missing.get(), MISSING_ROW_COLOUR);
    }
    if (info.orientation != 1)
        gdk_pixbuf_set_option(picture.get(), "orientation", std::to_string(info.orientation).c_str());
    return picture;
}
