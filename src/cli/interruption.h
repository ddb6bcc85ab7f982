// SIGINT and SIGTERM during a batch: files being written are finished (or never begun), no
// temporary file stays behind, and the process ends with status 128 + the signal's number.
#pragma once

#include <shared_mutex>

// Blocks both signals in this thread and every thread started after it, and starts the thread
// that waits for them.  Call at the start of main, before any other thread exists.
void catch_interruptions();

// Held while a picture's files are written: an interruption waits until it is released.
std::shared_lock<std::shared_mutex> hold_off_interruptions();
