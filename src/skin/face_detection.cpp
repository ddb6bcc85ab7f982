#include "skin/face_detection.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <glib.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "core/report.h"
#include "skin/skin_model.h"

struct FaceFinder {
    cv::CascadeClassifier cascade;
};

void FaceFinderDelete::operator()(FaceFinder *finder) const
{
    delete finder;
}

FaceFinderPtr open_face_finder(const std::string &data_file)
{
    FaceFinderPtr finder(new FaceFinder);
    // A missing file is looked for first, so that the warning below is all the user sees.
    bool loaded = false;
    try {
        loaded = g_file_test(data_file.c_str(), G_FILE_TEST_IS_REGULAR) && finder->cascade.load(data_file);
    } catch (const cv::Exception &) {
    }
    if (!loaded) {
        report(ReportKind::warning, "Cannot read the face detector's data file " + data_file +
                                        "; skin is found by colour alone.\n");
        return nullptr;
    }
    return finder;
}

namespace {

// The cascade looks for faces from SMALLEST_FACE pixels or SMALLEST_FACE_SHARE of the copy's
// shorter side on, whichever is larger, in sizes CASCADE_SCALE_STEP apart; a face needs
// CASCADE_NEIGHBOURS overlapping hits.
constexpr int SMALLEST_FACE = 24;
constexpr double SMALLEST_FACE_SHARE = 0.05;
constexpr double CASCADE_SCALE_STEP = 1.2;
constexpr int CASCADE_NEIGHBOURS = 4;

// The picture in grey, shrunk to at most FACE_SEARCH_PIXELS; scale is the copy's size over the
// picture's.
cv::Mat search_copy(const ImageView &image, double &scale)
{
    const cv::Mat picture(image.height, image.width, image.channels == 4 ? CV_8UC4 : CV_8UC3, image.pixels,
                          std::size_t(image.rowstride));
    cv::Mat grey;
    cv::cvtColor(picture, grey, image.channels == 4 ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGB2GRAY);
    const double pixels = double(image.width) * double(image.height);
    scale = pixels > FACE_SEARCH_PIXELS ? std::sqrt(FACE_SEARCH_PIXELS / pixels) : 1.0;
    if (scale < 1.0) {
        cv::Mat small;
        cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
        grey = small;
    }
    return grey;
}

std::vector<cv::Rect> cascade_faces(cv::CascadeClassifier &cascade, const cv::Mat &grey)
{
    cv::Mat equalised;
    cv::equalizeHist(grey, equalised);
    std::vector<cv::Rect> faces;
    const int smallest = std::max(SMALLEST_FACE, int(SMALLEST_FACE_SHARE * std::min(grey.cols, grey.rows)));
    cascade.detectMultiScale(equalised, faces, CASCADE_SCALE_STEP, CASCADE_NEIGHBOURS, 0, cv::Size(smallest, smallest));
    return faces;
}

} // namespace

std::vector<FaceBox> find_faces(FaceFinder &finder, const ImageView &image)
{
    if (image.width <= 0 || image.height <= 0)
        return {};
    double scale = 1.0;
    const cv::Mat grey = search_copy(image, scale);
    const std::vector<cv::Rect> found = cascade_faces(finder.cascade, grey);
    std::vector<FaceBox> faces;
    for (const cv::Rect &r : found) {
        const int x0 = std::clamp(int(std::lround(r.x / scale)), 0, image.width);
        const int y0 = std::clamp(int(std::lround(r.y / scale)), 0, image.height);
        const int x1 = std::clamp(int(std::lround((r.x + r.width) / scale)), 0, image.width);
        const int y1 = std::clamp(int(std::lround((r.y + r.height) / scale)), 0, image.height);
        if (x1 > x0 && y1 > y0)
            faces.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    std::sort(faces.begin(), faces.end(), [](const FaceBox &a, const FaceBox &b) {
        return std::tie(a.y, a.x, a.width, a.height) < std::tie(b.y, b.x, b.width, b.height);
    });
    return faces;
}

FaceSkinModel learn_picture_skin(FaceFinder &finder, const GdkPixbuf *picture, const SkinModel &builtin)
{
    if (!picture || !is_8bit_rgb_or_rgba(picture))
        return {};
    const ImageView view = image_view(picture);
    return learn_face_skin_model(view, find_faces(finder, view), builtin);
}

FaceSkinModel picture_faces(FaceFinder *finder, const GdkPixbuf *picture)
{
    return finder ? learn_picture_skin(*finder, picture, builtin_skin_model()) : FaceSkinModel{};
}
