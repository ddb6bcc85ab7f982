// The product settings shown by the about box and the help message.
#pragma once

#define LUMIVELL_VERSION "1.0"
#define LUMIVELL_WEBSITE "https://lumivell.example.org/"
#define LUMIVELL_AUTHOR "The Lumivell developers"
#define LUMIVELL_COPYRIGHT "Copyright (C) The Lumivell developers.\nAll rights reserved."
#define LUMIVELL_TERMS                                                                         \
    "Lumivell is provided as it is, without warranty of any kind, express or implied.\n"      \
    "In no event shall the authors be liable for any claim, damages or other liability\n"     \
    "arising from the use of the program."
