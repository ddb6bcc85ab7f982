// The status bar: what long work is doing, and the smoothing radius the preview uses.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Work on at least this many pixels may take longer than about a quarter of a second.
constexpr std::size_t BUSY_PIXELS = 1000000;

// While it lives, long work shows: a busy cursor over the window and the text in the status bar,
// both on the screen before the work starts.  Work on fewer than BUSY_PIXELS pixels shows nothing.
class BusyStatus {
public:
    BusyStatus(const char *text, std::size_t pixels);
    ~BusyStatus();
    BusyStatus(const BusyStatus &) = delete;
    BusyStatus &operator=(const BusyStatus &) = delete;

private:
    bool shown_ = false;
};

// The pixels of the working picture, to weigh work on it.
std::size_t working_pixels();

// The status bar names the preview's smoothing radius (the smoothing divided by the speed-up) and,
// when that is 0, says that the full-size export smooths with the full radius.
void show_preview_radius();

// "name.jpg: <note>; <note>" in the status bar, above the smoothing radius until that changes:
// what the opened picture's file holds that the window leaves out (an unreadable or unfitting
// colour profile, samples reduced to 8 bits).
void show_picture_notes(const std::string &filename, const std::vector<std::string> &notes);
