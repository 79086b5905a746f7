#pragma once
// The engine-wide pseudo-random generator and its lock.
//
// One generator serves DSC table descrambling, SDC scrambling and verification and save-file
// scrambling. Every use re-seeds it and draws a sequence, so a use must hold the generator lock
// from seeding to its last draw; GeneratorSession does both and is the only way to draw.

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

 private:
  std::lock_guard<std::mutex> guard_;
  RandomGenerator& generator_;
};

}  // namespace orv
