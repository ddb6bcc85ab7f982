// The names under which GIMP knows the plug-in.
#pragma once

#define PLUG_IN_PROCEDURE "plug-in-lumivell-soften-skin"
#define PLUG_IN_BINARY "lumivell-gimp"
#define PLUG_IN_ROLE "lumivell-soften-skin"
// The help domain GIMP knows the plug-in's pages by; the dialog's help id is the procedure.
#define PLUG_IN_HELP_DOMAIN PLUG_IN_PROCEDURE
