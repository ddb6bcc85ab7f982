// SIGINT, SIGTERM, SIGHUP (the terminal closed) and SIGPIPE (standard error's reader gone) during a
// batch: files being written are finished (or never begun), a picture's outputs are written
// together or not at all, no temporary file stays behind, and the process ends with status 128 +
// the signal's number.
#pragma once

#include <shared_mutex>

// Blocks these signals in this thread and every thread started after it, and starts the thread
// that waits for them.  Call at the start of main, before any other thread exists.
void catch_interruptions();

// Held while a picture's files are written: an interruption waits until it is released.
std::shared_lock<std::shared_mutex> hold_off_interruptions();
