// A few threads that share out numbered work items: the calling thread and its helpers.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The processor cores this process may run on (as taskset or a container's cpuset leave them),
// at least 1.
int processor_cores();

// The number of threads a request for `threads` gets: 0 means one per processor core.
int crew_size_for(int threads);

class WorkCrew {
  public:
    // A crew of crew_size_for(threads) threads; with 1 everything runs on the calling thread.
    explicit WorkCrew(int threads);
    ~WorkCrew();
    WorkCrew(const WorkCrew &) = delete;
    WorkCrew &operator=(const WorkCrew &) = delete;

    int size() const { return int(helpers_.size()) + 1; }

    // Calls work(item, member) once for every item 0 .. count - 1 and returns when all calls have
    // returned.  member (0 .. size() - 1) names the thread: no two calls with the same member run
    // at once, so a member's scratch memory needs no lock.
    void run(int count, const std::function<void(int item, int member)> &work);

    // Calls work(member) once on every member, the calling thread as member 0, and returns when
    // all calls have returned: for work that members share out among themselves.
    void run_on_every_member(const std::function<void(int member)> &work);

  private:
    struct Round;
    void help(int member);
    void drain(Round &round, int member);
    void start(std::shared_ptr<Round> round);
    void wait_for_helpers();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::shared_ptr<Round> round_;
    int generation_ = 0;
    int busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> helpers_;
};

// Work on the rows of a large picture's buffers, in chunks of rows shared out to a crew of
// `threads`: touching fresh pages for the first time costs far more than the values written.
// work(kind, y0, y1) runs for every kind 0 .. kinds - 1 and every chunk [y0, y1) of the rows.
void on_every_core(int height, int threads, int kinds, const std::function<void(int kind, int y0, int y1)> &work);

// Rows of `row_bytes` bytes handed by one thread to `take`, which runs on a thread of its own,
// through a ring of a few rows: the giving thread goes on while the rows are taken (encoded, for
// instance), and waits only while the ring is full.
class RowHandOver {
  public:
    RowHandOver(std::size_t row_bytes, std::function<void(const unsigned char *row)> take);
    // Takes the rows still in the ring first.
    ~RowHandOver();
    RowHandOver(const RowHandOver &) = delete;
    RowHandOver &operator=(const RowHandOver &) = delete;

    void give(const unsigned char *row);
    // Returns once every row given has been taken; no row is given after.
    void finish();

  private:
    void take_all();

    std::size_t row_bytes_;
    std::function<void(const unsigned char *row)> take_;
    std::vector<unsigned char> ring_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t given_ = 0;
    std::size_t taken_ = 0;
    bool finished_ = false;
    std::thread taker_;
};
