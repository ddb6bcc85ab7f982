/*
 * WorkCrew keeps size() - 1 helper threads asleep on wake_. Each round is published under the
 * mutex with a fresh generation_ and busy_ set to the helper count. The caller then drains items
 * alongside the helpers and waits on done_ until busy_ reaches 0. on_every_core cuts rows into
 * 64-row chunks for every kind. RowHandOver copies rows into a 64-row ring that a taker thread
 * empties in order.
 */
#include "core/work_crew.h"

#include <algorithm>
#include <atomic>

#include <glib.h>
#include <sched.h>

struct WorkCrew::Round {
    const std::function<void(int, int)> *work = nullptr;
    const std::function<void(int)> *member_work = nullptr; // instead: once on every member
    int count = 0;
    std::atomic<int> next{0};
};

int processor_cores()
{
    cpu_set_t usable;
    // The affinity mask counts only the cores this process may use; if the call fails, the
    // machine's processor count is used instead.
    if (sched_getaffinity(0, sizeof usable, &usable) == 0)
        return std::max(1, CPU_COUNT(&usable));
    return std::max(1, int(g_get_num_processors()));
}

int crew_size_for(int threads)
{
    return threads > 0 ? threads : processor_cores();
}

WorkCrew::WorkCrew(int threads)
{
    // Helpers are numbered from 1 because the calling thread is always member 0.
    for (int member = 1; member < crew_size_for(threads); ++member)
        helpers_.emplace_back([this, member] { help(member); });
}

WorkCrew::~WorkCrew()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread &helper : helpers_)
        helper.join();
}

void WorkCrew::drain(Round &round, int member)
{
    if (round.member_work) {
        (*round.member_work)(member);
        return;
    }
    // The atomic post-increment gives each item to exactly one thread. With count 3, draws return
    // 0, 1, 2, then 3 and above, which end every thread's loop.
    for (int item = round.next++; item < round.count; item = round.next++)
        (*round.work)(item, member);
}

void WorkCrew::help(int member)
{
    int seen = 0;
    for (;;) {
        std::shared_ptr<Round> round;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Comparing against the last generation seen makes each helper join each round exactly
            // once, even if it wakes late.
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
            // The shared_ptr copy keeps this Round alive after start replaces round_.
            round = round_;
        }
        drain(*round, member);
        const std::lock_guard<std::mutex> lock(mutex_);
        if (--busy_ == 0)
            done_.notify_one();
    }
}

void WorkCrew::start(std::shared_ptr<Round> round)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        round_ = std::move(round);
        // Every helper wakes for every round, even one with no items left for it, so all of them
        // must report back.
        busy_ = int(helpers_.size());
        ++generation_;
    }
    wake_.notify_all();
}

void WorkCrew::wait_for_helpers()
{
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
}

void WorkCrew::run(int count, const std::function<void(int, int)> &work)
{
    if (helpers_.empty() || count <= 1) {
        for (int item = 0; item < count; ++item)
            work(item, 0);
        return;
    }
    auto round = std::make_shared<Round>();
    round->work = &work;
    round->count = count;
    start(round);
    drain(*round, 0);
    // Round holds only a pointer to work, so run must not return until every helper has finished
    // with it.
    wait_for_helpers();
}

void WorkCrew::run_on_every_member(const std::function<void(int)> &work)
{
    if (!helpers_.empty()) {
        auto round = std::make_shared<Round>();
        round->member_work = &work;
        start(round);
    }
    work(0);
    if (!helpers_.empty())
        wait_for_helpers();
}

void on_every_core(int height, int threads, int kinds, const std::function<void(int kind, int y0, int y1)> &work)
{
    constexpr int ROWS = 64;
    // Ceiling division: with height 130 there are 3 chunks. Item 4 with kinds 2 gives kind 1 and
    // rows [64, 128).
    const int chunks = (height + ROWS - 1) / ROWS;
    WorkCrew crew(threads);
    crew.run(chunks * kinds, [&](int item, int) {
        const int y0 = item % chunks * ROWS;
        work(item / chunks, y0, std::min(height, y0 + ROWS));
    });
}

namespace {

constexpr std::size_t HANDED_ROWS = 64;

} // namespace

RowHandOver::RowHandOver(std::size_t row_bytes, std::function<void(const unsigned char *row)> take)
    : row_bytes_(row_bytes), take_(std::move(take)), ring_(row_bytes * HANDED_ROWS),
      taker_([this] { take_all(); })
{}

RowHandOver::~RowHandOver()
{
    finish();
}

void RowHandOver::give(const unsigned char *row)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The giver blocks only while 64 rows sit untaken; slot given_ % 64 is then free.
    changed_.wait(lock, [&] { return given_ - taken_ < HANDED_ROWS; });
    std::copy_n(row, row_bytes_, ring_.data() + given_ % HANDED_ROWS * row_bytes_);
    ++given_;
    changed_.notify_all();
}

void RowHandOver::finish()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
    // The joinable check lets the destructor call finish again after an explicit finish.
    if (taker_.joinable())
        taker_.join();
}

void RowHandOver::take_all()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return finished_ || taken_ < given_; });
        // The taker stops only once finished_ is set and every given row has been taken.
        if (taken_ == given_)
            return;
        const unsigned char *row = ring_.data() + taken_ % HANDED_ROWS * row_bytes_;
        // The lock is released while take_ runs so the giver can fill other slots. This slot is
        // not reused until taken_ advances.
        lock.unlock();
        take_(row);
        lock.lock();
        ++taken_;
        changed_.notify_all();
    }
}
