#include "skin/face_detection.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <glib.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "core/report.h"
#include "skin/dlib_faces.h"
#include "skin/skin_model.h"

struct FaceFinder {
    cv::CascadeClassifier cascade;
    DlibFacesPtr dlib;
};

void FaceFinderDelete::operator()(FaceFinder *finder) const
{
    delete finder;
}

FaceFinderPtr open_face_finder(const std::string &data_file, const std::string &landmark_model)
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
    finder->dlib = open_dlib_faces(landmark_model);
    return finder;
}

namespace {

// The cascade looks for faces from SMALLEST_FACE pixels or SMALLEST_FACE_SHARE of the copy's
// shorter side on, whichever is larger, in sizes CASCADE_SCALE_STEP apart; a face needs
// CASCADE_NEIGHBOURS overlapping hits.
constexpr int SMALLEST_FACE = 24;
constexpr double SMALLEST_FACE_SHARE = 0.05;
// The search of the copy without evened contrast looks for larger faces only, which keeps its
// time down: small ones are found where the contrast is evened.
constexpr double SMALLEST_PLAIN_FACE_SHARE = 0.15;
constexpr double CASCADE_SCALE_STEP = 1.2;
constexpr int CASCADE_NEIGHBOURS = 4;

// Dark or flat faces are found once the copy's contrast is evened out in tiles.
constexpr double CONTRAST_LIMIT = 2.0;
constexpr int CONTRAST_TILES = 8;
// dlib's boxes are tighter than the cascade's: the cascade's box of the same face is this many
// times as large, its middle this share of the dlib box's height higher.
constexpr double CASCADE_BOX_SIZE = 1.25;
constexpr double CASCADE_BOX_RISE = 0.08;
// A face this much narrower than the widest one found is taken for a false detection in the
// background.
constexpr double LEAST_WIDTH_SHARE = 0.25;
// Boxes of the two detectors overlapping this much (intersection over union) are one face.
constexpr double SAME_FACE_OVERLAP = 0.3;

// The picture in grey at the search's scale; scale is the copy's size over the picture's.
cv::Mat search_copy(const ImageView &image, double &scale)
{
    const cv::Mat picture(image.height, image.width, image.channels == 4 ? CV_8UC4 : CV_8UC3, image.pixels,
                          std::size_t(image.rowstride));
    cv::Mat grey;
    cv::cvtColor(picture, grey, image.channels == 4 ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGB2GRAY);
    const double pixels = double(image.width) * double(image.height);
    scale = std::min(MOST_SEARCH_ENLARGING, std::sqrt(FACE_SEARCH_PIXELS / pixels));
    if (std::abs(scale - 1.0) > 0.05) {
        cv::Mat resized;
        cv::resize(grey, resized, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
        grey = resized;
    } else {
        scale = 1.0;
    }
    return grey;
}

std::vector<cv::Rect> cascade_faces(cv::CascadeClassifier &cascade, const cv::Mat &grey,
                                    double smallest_share = SMALLEST_FACE_SHARE)
{
    std::vector<cv::Rect> faces;
    const int smallest = std::max(SMALLEST_FACE, int(smallest_share * std::min(grey.cols, grey.rows)));
    cascade.detectMultiScale(grey, faces, CASCADE_SCALE_STEP, CASCADE_NEIGHBOURS, 0,
                             cv::Size(smallest, smallest));
    return faces;
}

cv::Rect2d as_cascade_box(const PixelBox &tight)
{
    const double size = CASCADE_BOX_SIZE * std::max(tight.width, tight.height);
    const double cx = tight.x + 0.5 * tight.width;
    const double cy = tight.y + 0.5 * tight.height - CASCADE_BOX_RISE * tight.height;
    return {cx - 0.5 * size, cy - 0.5 * size, size, size};
}

PixelBox as_tight_box(const cv::Rect2d &box)
{
    const double size = box.width / CASCADE_BOX_SIZE;
    const double cx = box.x + 0.5 * box.width;
    const double cy = box.y + 0.5 * box.height + CASCADE_BOX_RISE * size;
    return {int(std::lround(cx - 0.5 * size)), int(std::lround(cy - 0.5 * size)), int(std::lround(size)),
            int(std::lround(size))};
}

double overlap(const cv::Rect2d &a, const cv::Rect2d &b)
{
    const double common = (a & b).area();
    return common / (a.area() + b.area() - common);
}

// A face in the search copy: its box in the cascade's geometry and the tight box of dlib's.
struct Candidate {
    cv::Rect2d box;
    PixelBox tight;
};

// The faces of both detectors.  Where both found one, the cascade's box is kept, which the
// skin samples are taken from, and dlib's, which its landmarks are placed in.
std::vector<Candidate> both_detectors(FaceFinder &finder, const cv::Mat &grey)
{
    std::vector<Candidate> found;
    if (finder.dlib)
        for (const PixelBox &tight : hog_faces(*finder.dlib, {grey.data, grey.cols, grey.rows, grey.step}))
            found.push_back({as_cascade_box(tight), tight});
    cv::Mat evened;
    cv::createCLAHE(CONTRAST_LIMIT, cv::Size(CONTRAST_TILES, CONTRAST_TILES))->apply(grey, evened);
    const auto same_face = [&found](const cv::Rect2d &box) {
        return std::find_if(found.begin(), found.end(),
                            [&](const Candidate &c) { return overlap(c.box, box) > SAME_FACE_OVERLAP; });
    };
    for (const cv::Rect &r : cascade_faces(finder.cascade, evened)) {
        const cv::Rect2d box(r);
        const auto same = same_face(box);
        if (same != found.end())
            same->box = box;
        else
            found.push_back({box, as_tight_box(box)});
    }
    // Evening out the contrast loses some large faces turned or tilted away: the copy as it is is
    // searched for those too, where neither search has found one yet.
    for (const cv::Rect &r : cascade_faces(finder.cascade, grey, SMALLEST_PLAIN_FACE_SHARE)) {
        const cv::Rect2d box(r);
        if (same_face(box) == found.end())
            found.push_back({box, as_tight_box(box)});
    }
    double widest = 0;
    for (const Candidate &c : found)
        widest = std::max(widest, c.box.width);
    std::erase_if(found, [widest](const Candidate &c) { return c.box.width < LEAST_WIDTH_SHARE * widest; });
    return found;
}

} // namespace

std::vector<FoundFace> find_faces_and_landmarks(FaceFinder &finder, const ImageView &image)
{
    if (image.width <= 0 || image.height <= 0)
        return {};
    double scale = 1.0;
    const cv::Mat grey = search_copy(image, scale);
    const GreyView view{grey.data, grey.cols, grey.rows, grey.step};
    std::vector<FoundFace> faces;
    for (const Candidate &c : both_detectors(finder, grey)) {
        const cv::Rect2d &r = c.box;
        const int x0 = std::clamp(int(std::lround(r.x / scale)), 0, image.width);
        const int y0 = std::clamp(int(std::lround(r.y / scale)), 0, image.height);
        const int x1 = std::clamp(int(std::lround((r.x + r.width) / scale)), 0, image.width);
        const int y1 = std::clamp(int(std::lround((r.y + r.height) / scale)), 0, image.height);
        if (x1 <= x0 || y1 <= y0)
            continue;
        FoundFace face;
        face.box = {x0, y0, x1 - x0, y1 - y0};
        if (finder.dlib && places_landmarks(*finder.dlib)) {
            face.landmarks = place_landmarks(*finder.dlib, view, c.tight);
            for (FacePoint &p : face.landmarks)
                p = {(p.x + 0.5) / scale - 0.5, (p.y + 0.5) / scale - 0.5};
            face.has_landmarks = true;
        }
        faces.push_back(face);
    }
    std::sort(faces.begin(), faces.end(), [](const FoundFace &a, const FoundFace &b) {
        return std::tie(a.box.y, a.box.x, a.box.width, a.box.height) <
               std::tie(b.box.y, b.box.x, b.box.width, b.box.height);
    });
    return faces;
}

std::vector<FaceBox> find_faces(FaceFinder &finder, const ImageView &image)
{
    std::vector<FaceBox> boxes;
    for (const FoundFace &face : find_faces_and_landmarks(finder, image))
        boxes.push_back(face.box);
    return boxes;
}

FaceSkinModel learn_picture_skin(FaceFinder &finder, const GdkPixbuf *picture, const SkinModel &builtin)
{
    if (!picture || !is_8bit_rgb_or_rgba(picture))
        return {};
    const ImageView view = image_view(picture);
    const std::vector<FoundFace> found = find_faces_and_landmarks(finder, view);
    std::vector<FaceBox> boxes;
    for (const FoundFace &face : found)
        boxes.push_back(face.box);
    FaceSkinModel model = learn_face_skin_model(view, boxes, builtin);
    for (const FaceBox &used : model.faces) {
        const auto face =
            std::find_if(found.begin(), found.end(), [&](const FoundFace &f) { return f.box == used; });
        if (face != found.end() && face->has_landmarks)
            model.landmarks.push_back(face->landmarks);
    }
    model.features = face_features(model.landmarks, view.width, view.height);
    return model;
}

FaceSkinModel picture_faces(FaceFinder *finder, const GdkPixbuf *picture)
{
    return finder ? learn_picture_skin(*finder, picture, builtin_skin_model()) : FaceSkinModel{};
}
