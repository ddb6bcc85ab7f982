// Rows handed to a thread of their own: every row arrives, in order, also when many more rows than
// the ring holds are given faster than they are taken.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "core/work_crew.h"

TEST(RowHandOver, EveryRowArrivesInOrderOnItsOwnThread)
{
    constexpr int ROWS = 500;
    std::vector<int> taken;
    std::thread::id taker;
    {
        RowHandOver hand_over(sizeof(int), [&](const unsigned char *row) {
            int value = 0;
            std::copy_n(row, sizeof value, reinterpret_cast<unsigned char *>(&value));
            if (value % 100 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the giver fills the ring
            taken.push_back(value);
            taker = std::this_thread::get_id();
        });
        for (int y = 0; y < ROWS; ++y)
            hand_over.give(reinterpret_cast<const unsigned char *>(&y));
        hand_over.finish();
        ASSERT_EQ(taken.size(), std::size_t(ROWS)) << "finish waits for every row";
    }
    for (int y = 0; y < ROWS; ++y)
        ASSERT_EQ(taken[std::size_t(y)], y);
    EXPECT_NE(taker, std::this_thread::get_id());

    // Left without finish(), the rows given are still taken.
    int count = 0;
    {
        RowHandOver hand_over(1, [&](const unsigned char *) { ++count; });
        const unsigned char row = 0;
        for (int y = 0; y < 3; ++y)
            hand_over.give(&row);
    }
    EXPECT_EQ(count, 3);
}
