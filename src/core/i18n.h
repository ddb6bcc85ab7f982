// Texts of the window are looked up in the "lumivell" catalogue, naming the domain each time.
#pragma once

#include <libintl.h>

#define LUMIVELL_DOMAIN "lumivell"
#define _(text) dgettext(LUMIVELL_DOMAIN, text)
// Marks a text kept in a constant for the catalogue; it is looked up with _() where it is shown.
#define N_(text) text
