// Box means of maps, plain and restricted to a selection, and selective smoothing of images.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "engine/probmap.h"

// Each cell of destination becomes the mean of the source over the window of the given radius
// around it, clipped at the borders.  The destination has the source's size.
void probmap_box_mean(const ProbMap &source, ProbMap &destination, int radius);

// The same over only those window cells where the mask is positive; 0.0 where there are none.
void probmap_masked_box_mean(const ProbMap &source, ProbMap &destination, int radius,
                             const ProbMap &mask);

// One byte channel (0 R, 1 G, 2 B, 3 A) of an image into a new map of the image's size.
bool probmap_from_channel(const GdkPixbuf *image, ProbMap &map, int channel);
// A map into one byte channel: above 255 gives 255, anything else is truncated toward zero.
void probmap_to_channel(const ProbMap &map, GdkPixbuf *image, int channel);

// Each pixel's R, G and B become the masked box mean of the source's channels.
void smooth_image_selectively(const GdkPixbuf *source, GdkPixbuf *destination, int radius,
                              const ProbMap &mask);
