#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace kuvo3::sample {

// A seeded random source. The engine is std::mt19937_64, whose output is the same with
// every standard library; every distribution is defined here rather than taken from the
// library, so a seed gives the same numbers everywhere.
class SampleRng {
public:
    explicit SampleRng(std::uint64_t seed) : engine_(seed) {}

    // Uniform in [0, 1), 53 random bits.
    double Uniform01();
    // Uniform in [lo, hi).
    double Uniform(double lo, double hi);
    // Normal by the Box-Muller transform (one value per two uniforms, none kept back).
    double Normal(double mean, double sd);
    // Exponential with the given mean.
    double Exponential(double mean);
    // Poisson by counting uniform products (Knuth); meant for means up to a few dozen.
    std::int32_t Poisson(double mean);
    // Uniform in 0 .. n - 1, without modulo bias; n > 0.
    std::size_t Index(std::size_t n);
    // True with probability p.
    bool Chance(double p) { return Uniform01() < p; }

private:
    std::mt19937_64 engine_;
};

// The seed of one independent stream, mixed from the run seed and the stream's keys, so
// that a stream does not depend on how many numbers other streams used.
std::uint64_t StreamSeed(std::uint64_t seed, std::uint64_t key_a, std::uint64_t key_b = 0);

// Fisher-Yates shuffle with the source above.
template <class T>
void Shuffle(std::vector<T>& items, SampleRng& rng) {
    for (std::size_t i = items.size(); i > 1; --i) {
        const std::size_t j = rng.Index(i);
        std::swap(items[i - 1], items[j]);
    }
}

}  // namespace kuvo3::sample
