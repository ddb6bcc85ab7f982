// The labels of the three mode buttons: the two view buttons' name what a click will do, the
// painting mode button's the mode it is in (these labels are not translated); the menus' check
// and radio items show the modes.
#pragma once

void update_show_skin_label();
void update_original_label();
void update_add_skin_label();
