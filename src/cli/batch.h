// The batch: every job retouched by a few worker threads, each holding one picture at a time, so
// that memory stays bounded by the number of pictures in flight.
#pragma once

#include <vector>

#include "cli/retouch_picture.h"

// Workers for -j: the number asked for, else one per processor core, never more than the jobs.
int worker_count(const CommandLine &command_line, std::size_t jobs);

// Threads for each picture: the number asked for, else the processor cores shared among the
// workers, at least one.
int threads_per_picture(const CommandLine &command_line, int workers);

// Retouches every job; a failed picture never stops the others.  Fewer pictures are retouched at
// once than asked for when the largest would not fit that often into the memory available (said
// on standard error).  Returns the number that failed.  With --faces every worker opens its own
// face detector: check once beforehand that it opens.
int run_batch(const std::vector<Job> &jobs, const CommandLine &command_line, const Masks &masks);
