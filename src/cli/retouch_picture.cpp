#include "cli/retouch_picture.h"

#include "app/file_types.h"
#include "cli/messages.h"
#include "cli/selection_image.h"
#include "engine/pipeline.h"
#include "engine/save_image.h"

namespace {

bool failed(const std::string &file, GError *error)
{
    print_error(file + ": " + error->message);
    g_error_free(error);
    return false;
}

bool write_selection(const ProbMap &weight_map, const std::string &file)
{
    GError *error = nullptr;
    FileData encoded;
    if (!encode_selection_png(weight_map, encoded, &error) ||
        !write_file_atomically(file.c_str(), encoded.bytes.get(), encoded.size, true, &error))
        return failed(file, error);
    return true;
}

} // namespace

bool retouch_picture(const std::string &input, const std::string &output,
                     const CommandLine &command_line)
{
    ReportingFor reporting(input);
    if (g_file_test(input.c_str(), G_FILE_TEST_IS_DIR)) {
        print_error(input + ": is a folder, not a picture");
        return false;
    }
    GError *error = nullptr;
    PixbufPtr picture(gdk_pixbuf_new_from_file(input.c_str(), &error));
    if (!picture)
        return failed(input, error);

    RetouchState state;
    for (const RetouchParameter &parameter : RETOUCH_PARAMETERS)
        apply_parameter(state, parameter.id, command_line.parameters[std::size_t(parameter.id)]);
    if (!set_working_image(state, std::move(picture)))
        return false;
    update_skin_selection(state);
    update_transformed_image(state);
    if (reporting.errors_reported() > 0)
        return false;

    const std::string type = save_type_for_file(output.c_str());
    if (!save_image_file(state.transformed_image.get(), output.c_str(), type.c_str(), {}, true, &error))
        return failed(output, error);
    return command_line.selection.empty() || write_selection(state.weight_map, command_line.selection);
}
