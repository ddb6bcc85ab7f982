// From process start to the running window.
#pragma once

// Catalogue, toolkit, skin model, blank editor state, then the main window built and shown.
void open_main_window();

// open_main_window, then the main loop; the program ends from a handler, so this returns 0 only
// if the loop ever returns.
int start_up();
