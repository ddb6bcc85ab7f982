// Texts of the window are looked up in the "lumivell" catalogue, naming the domain each time.
#pragma once

#include <libintl.h>

#define LUMIVELL_DOMAIN "lumivell"
#define _(text) dgettext(LUMIVELL_DOMAIN, text)
