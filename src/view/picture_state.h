// What the window shows of the picture it works on: its file name and unsaved work in the title,
// and the commands that need a picture, insensitive while there is none.
#pragma once

#include <string>

// Painted masks or changed controls since the picture was opened, saved or exported: the title
// marks them, and replacing the picture or quitting asks first.  Each change is counted
// (editor.work_changes), so that an export can tell whether the work changed while it ran.
void set_unsaved_work(bool unsaved);

// "photo.jpg* — Lumivell" while there is unsaved work, "photo.jpg — Lumivell" without,
// "Lumivell" with no picture.
std::string window_title();

// Brings the title and the sensitivity of the picture's commands in line with the editor state.
void show_picture_state();
