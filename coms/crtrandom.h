// The C runtime's pseudo-random generator, reproduced exactly so that every
// build (and a native test) draws the same numbers the saver draws.
#pragma once

#include <cstdint>

// Where code that draws random numbers gets them: 0 to 32767 per call.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual int next() = 0;
};

// state = state * 214013 + 2531011; the value is bits 16 to 30 of the state.
class CrtRandom final : public RandomSource {
public:
    static constexpr int kMax = 32767;

    explicit CrtRandom(uint32_t seed = 1) : state_(seed) {}
    void seed(uint32_t value) { state_ = value; }
    uint32_t currentState() const { return state_; }
    int next() override {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7fff);
    }

private:
    uint32_t state_;
};

// The process-wide generator (seeded with 1 until someone seeds it).
CrtRandom& processRandom();

// srand and rand over the process-wide generator.
inline void crtSrand(uint32_t seed) { processRandom().seed(seed); }
inline int crtRand() { return processRandom().next(); }
