// The labels of the three mode buttons: each names what a click will do.  These labels are not
// translated.
#pragma once

void update_show_skin_label();
void update_original_label();
void update_add_skin_label();
