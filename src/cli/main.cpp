// lumivell-retouch: the retouch of the Lumivell window for whole folders of photographs, at full
// resolution and without a display.
#include <clocale>

#include "cli/batch.h"
#include "cli/command_line.h"
#include "cli/interruption.h"
#include "cli/messages.h"
#include "files/metadata.h"

int main(int argc, char **argv)
{
    catch_interruptions();
    std::setlocale(LC_ALL, "");
    set_thread_reporter(reporter_for(nullptr));
    CommandLine command_line;
    switch (parse_command_line(argc, argv, command_line)) {
    case ParseOutcome::finished:
        return 0;
    case ParseOutcome::usage_error:
        return 2;
    case ParseOutcome::run:
        break;
    }
    std::vector<Job> jobs;
    if (!plan_jobs(command_line, jobs))
        return 2;

    // Without the face detector's data file the pictures are retouched as without --faces, after
    // one warning.
    command_line.faces = command_line.faces && open_face_finder();
    start_metadata();
    Masks masks;
    const bool all_written = read_masks(command_line, masks) && run_batch(jobs, command_line, masks) == 0;
    stop_metadata();
    return all_written ? 0 : 1;
}
