#include "skin/dlib_faces.h"

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>

#include <glib.h>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include "core/report.h"

using ShapePredictor = std::shared_ptr<const dlib::shape_predictor>;

namespace {

// Unpacking dlib's detector takes a quarter of a second; a finder's own copy, which its searches
// write scratch data into, is made from one unpacked once.
const dlib::frontal_face_detector &unpacked_detector()
{
    static const dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    return detector;
}

} // namespace

struct DlibFaces {
    dlib::frontal_face_detector detector = unpacked_detector();
    ShapePredictor predictor; // null: no landmarks
};

void DlibFacesDelete::operator()(DlibFaces *faces) const
{
    delete faces;
}

namespace {

ShapePredictor read_shape_predictor(const std::string &file)
{
    try {
        if (!g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR))
            return nullptr;
        auto predictor = std::make_shared<dlib::shape_predictor>();
        dlib::deserialize(file) >> *predictor;
        return predictor->num_parts() == FACE_LANDMARKS ? predictor : nullptr;
    } catch (const std::exception &) {
        return nullptr;
    }
}

// Reading the landmark model takes more than a second and it is only ever read from, so every
// finder of the process shares the one read from a file; a file that could not be read is tried
// again by the next finder.
ShapePredictor shared_shape_predictor(const std::string &file)
{
    static std::mutex guard;
    static std::map<std::string, ShapePredictor> read;
    const std::lock_guard lock(guard);
    ShapePredictor &predictor = read[file];
    if (!predictor)
        predictor = read_shape_predictor(file);
    return predictor;
}

} // namespace

DlibFacesPtr open_dlib_faces(const std::string &landmark_model)
{
    DlibFacesPtr faces(new DlibFaces);
    if (landmark_model.empty())
        return faces;
    faces->predictor = shared_shape_predictor(landmark_model);
    if (!faces->predictor)
        report(ReportKind::warning, "Cannot read the facial landmark model " + landmark_model +
                                        "; eyes, brows and lips are not kept out of the skin selection.\n");
    return faces;
}

bool places_landmarks(const DlibFaces &faces)
{
    return faces.predictor != nullptr;
}

namespace {

void copy_grey(const GreyView &grey, dlib::array2d<unsigned char> &copy)
{
    copy.set_size(grey.height, grey.width);
    for (int y = 0; y < grey.height; ++y) {
        const unsigned char *row = grey.pixels + std::size_t(y) * grey.stride;
        std::copy(row, row + grey.width, &copy[y][0]);
    }
}

} // namespace

std::vector<PixelBox> hog_faces(DlibFaces &faces, const GreyView &grey)
{
    dlib::array2d<unsigned char> copy;
    copy_grey(grey, copy);
    std::vector<PixelBox> boxes;
    for (const dlib::rectangle &r : faces.detector(copy))
        boxes.push_back({int(r.left()), int(r.top()), int(r.width()), int(r.height())});
    return boxes;
}

FaceLandmarks place_landmarks(const DlibFaces &faces, const GreyView &grey, const PixelBox &box)
{
    // The predictor reads pixels near the box only: it works on a copy of the box and a margin.
    const int x0 = std::max(0, box.x - box.width / 2), y0 = std::max(0, box.y - box.height / 2);
    const int x1 = std::min(grey.width, box.x + box.width + box.width / 2);
    const int y1 = std::min(grey.height, box.y + box.height + box.height / 2);
    FaceLandmarks marks{};
    if (x1 <= x0 || y1 <= y0)
        return marks;
    dlib::array2d<unsigned char> part;
    copy_grey({grey.pixels + std::size_t(y0) * grey.stride + std::size_t(x0), x1 - x0, y1 - y0, grey.stride},
              part);
    const dlib::rectangle inside(box.x - x0, box.y - y0, box.x - x0 + box.width - 1,
                                 box.y - y0 + box.height - 1);
    const dlib::full_object_detection shape = (*faces.predictor)(part, inside);
    for (int i = 0; i < FACE_LANDMARKS; ++i)
        marks[std::size_t(i)] = {double(shape.part(unsigned(i)).x() + x0),
                                 double(shape.part(unsigned(i)).y() + y0)};
    return marks;
}
