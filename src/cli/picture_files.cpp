/*
 * Reads the batch's inputs and tells how each job ended, as lines on standard error. read_input
 * reads the picture turned upright within the megapixel limit, printing why it cannot be read, or
 * its notes unless --quiet. output_format gives the saver's type, quality and strip choice for a
 * job's output. print_job_end turns a job's result and its GError into at most one line, returns
 * whether the picture was written, and frees the error on every failure.
 */
#include "cli/picture_files.h"

#include "cli/messages.h"

namespace {

bool failed(const std::string &file, GError *error)
{
    // Hints at --overwrite only when the file already exists; error must be non-null, and is freed
    // here.
    const bool exists = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_EXIST);
    print_error(shown_name(file) + ": " + error->message + (exists ? " (--overwrite replaces it)" : ""));
    g_error_free(error);
    return false;
}

std::string problem_line(ReadStatus status, const std::string &problem)
{
    switch (status) {
    // An incomplete read is named as such; a too large one points at the option that moves the
    // limit.
    case ReadStatus::incomplete:
        return "incomplete picture: " + problem;
    case ReadStatus::too_large:
        return problem + " (--max-megapixels changes the limit)";
    default:
        return problem;
    }
}

void print_unreadable(const std::string &file, ReadStatus status, const std::string &problem)
{
    print_error(shown_name(file) + ": " + problem_line(status, problem));
}

// Said once for a picture with transparency written in a type that keeps none.
std::string flattened_note(const std::string &type)
{
    // Any type other than jpeg is named BMP here.
    return "the transparent parts are flattened over white: " + std::string(type == "jpeg" ? "JPEG" : "BMP") +
           " keeps no transparency (PNG, TIFF and ICO do)";
}

} // namespace

RetouchedOutput output_format(const Job &job, const CommandLine &command_line)
{
    RetouchedOutput output;
    output.type = output_type_for_file(job.output.c_str());
    output.quality = command_line.quality;
    output.strip = command_line.strip;
    return output;
}

void print_note(const std::string &file, const std::string &note, const CommandLine &command_line)
{
    if (!command_line.quiet)
        print_error(shown_name(file) + ": " + note);
}

UprightPicture read_input(const std::string &file, const CommandLine &command_line)
{
    UprightPicture input = read_upright_picture(file, command_line.max_megapixels);
    // On a failed read upright is reset, so a null upright marks every failure; notes are printed
    // only for a complete read.
    if (input.read.status != ReadStatus::complete) {
        print_unreadable(file, input.read.status, input.read.problem);
        input.upright.reset();
        return input;
    }
    for (const std::string &note : input.read.notes)
        print_note(file, note, command_line);
    if (!input.upright)
        print_error(shown_name(file) + ": not enough memory to turn the picture upright");
    return input;
}

bool print_job_end(const Job &job, const CommandLine &command_line, const PictureJobResult &result,
                   GError *error)
{
    switch (result.end) {
    case JobEnd::written:
        if (result.flattened && !command_line.quiet)
            print_error(shown_name(job.input) + ": " +
                        flattened_note(output_type_for_file(job.output.c_str())));
        return true;
    case JobEnd::unreadable:
        print_unreadable(job.input, result.read_status, result.problem);
        break;
    case JobEnd::unwritten: {
        // A metadata failure of the main output is told under the input's name, since the input's
        // profile, EXIF and XMP cannot be kept; any other failure names the file that failed.
        const bool metadata = result.failed_file == job.output && result.failed_step == EncodeStep::metadata;
        return failed(metadata ? job.input : result.failed_file, error);
    }
    // These endings were reported already; only the error is freed, if one came.
    default: // said already
        break;
    }
    if (error)
        g_error_free(error);
    return false;
}
