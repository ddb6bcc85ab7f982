#include "retouch/smoothing.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace {

// Doubles in their order as whole numbers: -0.0 and 0.0 both become 0.
std::int64_t order_key(double value)
{
    const auto bits = std::bit_cast<std::int64_t>(value);
    return bits >= 0 ? bits : std::numeric_limits<std::int64_t>::min() - bits;
}

double from_order_key(std::int64_t key)
{
    return std::bit_cast<double>(key >= 0 ? key : std::numeric_limits<std::int64_t>::min() - key);
}

} // namespace

double least_sum_reaching(double threshold, double count)
{
    auto reaches = [&](double sum) { return sum / count >= threshold; };
    constexpr double INFINITE = std::numeric_limits<double>::infinity();
    if (reaches(-INFINITE))
        return -INFINITE;
    if (!reaches(INFINITE))
        return std::numeric_limits<double>::quiet_NaN();
    std::int64_t low = order_key(-INFINITE); // does not reach
    std::int64_t high = order_key(INFINITE); // reaches
    // The keys span more than an int64_t holds: their distance is taken without sign.
    auto distance = [](std::int64_t a, std::int64_t b) { return std::uint64_t(b) - std::uint64_t(a); };
    while (distance(low, high) > 1) {
        const auto middle = std::int64_t(std::uint64_t(low) + distance(low, high) / 2);
        if (reaches(from_order_key(middle)))
            high = middle;
        else
            low = middle;
    }
    return from_order_key(high);
}
