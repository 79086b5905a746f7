#pragma once
// The engine-wide pseudo-random generator and its lock.
//
// One generator serves DSC table descrambling, SDC scrambling and verification and save-file
// scrambling. Every use re-seeds it and draws a sequence, so a use must hold the generator lock
// from seeding to its last draw; GeneratorSession does both and is the only way to draw.

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace orv {

// A 32-bit linear congruential generator. Each step computes P := state * kMultiplier
// (mod 2^32), sets state := P + 1 and returns bits 16..30 of P.
class RandomGenerator {
 public:
  static constexpr uint32_t kMultiplier = 69069;

  void seed(uint32_t seed) { state_ = seed; }
  uint16_t next() {
    uint32_t p = state_ * kMultiplier;
    state_ = p + 1;
    return static_cast<uint16_t>((p >> 16) & 0x7FFF);
  }
  uint8_t nextByte() { return static_cast<uint8_t>(next()); }
  uint32_t state() const { return state_; }

  // The next n bytes nextByte() would give, in order, leaving the generator where n calls
  // would. Four interleaved streams, each stepping four draws at a time, keep the multiplies
  // independent.
  void fillBytes(uint8_t* out, size_t n) {
    constexpr uint32_t m1 = kMultiplier, m2 = m1 * m1, m3 = m2 * m1, m4 = m2 * m2;
    constexpr uint32_t c4 = 1 + m1 + m2 + m3;  // four steps add 1 + M + M^2 + M^3
    size_t i = 0;
    if (n >= 4) {
      // Stream k holds the state before draw i + k.
      uint32_t s0 = state_, s1 = s0 * m1 + 1, s2 = s1 * m1 + 1, s3 = s2 * m1 + 1;
      for (; i + 4 <= n; i += 4) {
        out[i] = static_cast<uint8_t>((s0 * m1) >> 16);
        out[i + 1] = static_cast<uint8_t>((s1 * m1) >> 16);
        out[i + 2] = static_cast<uint8_t>((s2 * m1) >> 16);
        out[i + 3] = static_cast<uint8_t>((s3 * m1) >> 16);
        s0 = s0 * m4 + c4;
        s1 = s1 * m4 + c4;
        s2 = s2 * m4 + c4;
        s3 = s3 * m4 + c4;
      }
      state_ = s0;
    }
    for (; i < n; ++i) out[i] = nextByte();
  }

 private:
  uint32_t state_ = 0;
};

// The shared generator together with the generator lock. Lives for the whole process; the
// lock is an ordinary mutex, so sessions must not nest on one thread.
class SharedGenerator {
 public:
  std::mutex& lock() { return lock_; }
  RandomGenerator& generatorLocked() { return generator_; }

 private:
  std::mutex lock_;
  RandomGenerator generator_;
};

SharedGenerator& sharedGenerator();

// Holds the generator lock for its lifetime and seeds the shared generator on entry.
class GeneratorSession {
 public:
  GeneratorSession(SharedGenerator& shared, uint32_t seed)
      : guard_(shared.lock()), generator_(shared.generatorLocked()) {
    generator_.seed(seed);
  }
  explicit GeneratorSession(uint32_t seed) : GeneratorSession(sharedGenerator(), seed) {}
  GeneratorSession(const GeneratorSession&) = delete;
  GeneratorSession& operator=(const GeneratorSession&) = delete;

  uint16_t next() { return generator_.next(); }
  uint8_t nextByte() { return generator_.nextByte(); }
  void fillBytes(uint8_t* out, size_t n) { generator_.fillBytes(out, n); }

 private:
  std::lock_guard<std::mutex> guard_;
  RandomGenerator& generator_;
};

}  // namespace orv
