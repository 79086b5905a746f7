#pragma once
// What the effects keep between instructions: the ripple tables and the 15-bit generator the
// random maps draw from.
//
// Neither is reset when the script machine restarts: registered ripples stay until replaced,
// and the generator keeps its sequence, so a restart does not replay the same scatter.

#include <cstdint>

#include "effects/maps.h"
#include "files/random.h"

namespace orv {

class EffectsState {
 public:
  EffectsState() { random_.seed(1); }

  RippleTables ripples;
  uint32_t nextRandom() { return random_.next(); }
  Random15 random() {
    return [this] { return nextRandom(); };
  }

 private:
  RandomGenerator random_;
};

}  // namespace orv
