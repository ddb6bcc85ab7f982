// lumivell-retouch: the retouch of the Lumivell window, on the command line and without a display.
#include <clocale>

#include "cli/command_line.h"
#include "cli/messages.h"
#include "cli/retouch_picture.h"
#include "skin/skin_model.h"

int main(int argc, char **argv)
{
    std::setlocale(LC_ALL, "");
    set_reporter(print_report);
    CommandLine command_line;
    switch (parse_command_line(argc, argv, command_line)) {
    case ParseOutcome::finished:
        return 0;
    case ParseOutcome::usage_error:
        return 2;
    case ParseOutcome::run:
        break;
    }
    init_skin_model();
    return retouch_picture(command_line.inputs.front(), command_line.output, command_line) ? 0 : 1;
}
