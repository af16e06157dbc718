/*
 * Turns the output of one 64-bit engine into several distributions and derives the seeds of
 * separate streams. Uniform01 feeds the other distributions, while Index reads the engine
 * directly. Each call advances the engine, so changing the order or number of calls changes what a
 * seed produces.
 */
#include "tools/sample/sample_random.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace kuvo3::sample {

double SampleRng::Uniform01() {
    return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

double SampleRng::Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform01(); }

double SampleRng::Normal(double mean, double sd) {
    // Uniform01 can return 0, whose logarithm is infinite; the flip moves that end to 1.
    const double u1 = 1.0 - Uniform01();  // (0, 1]
    const double u2 = Uniform01();
    return mean + sd * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

double SampleRng::Exponential(double mean) { return -mean * std::log(1.0 - Uniform01()); }

std::int32_t SampleRng::Poisson(double mean) {
    const double limit = std::exp(-mean);
    std::int32_t count = 0;
    double product = Uniform01();
    while (product >= limit) {
        ++count;
        product *= Uniform01();
    }
    return count;
}

std::size_t SampleRng::Index(std::size_t n) {
    const std::uint64_t range = static_cast<std::uint64_t>(n);
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // For n = 10 the maximum leaves remainder 5, so the top six values are redrawn and each
    // remainder stays equally likely.
    const std::uint64_t limit = max - max % range;
    std::uint64_t bits = engine_();
    while (bits >= limit) bits = engine_();
    return static_cast<std::size_t>(bits % range);
}

namespace {

// The finaliser of splitmix64: a bijection that spreads every input bit over the output.
std::uint64_t Mix(std::uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

std::uint64_t StreamSeed(std::uint64_t seed, std::uint64_t key_a, std::uint64_t key_b) {
    return Mix(Mix(Mix(seed) ^ key_a) ^ key_b);
}

}  // namespace kuvo3::sample
