#pragma once
// The deterministic backend: virtual clock, recorded and answered boxes.

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_prompts.h"
#include "platform/platform.h"

namespace orv {

class FakePlatform {
 public:
  FakeClock clock;
  FakePrompts prompts;
  Platform platform{clock, prompts};
};

}  // namespace orv
