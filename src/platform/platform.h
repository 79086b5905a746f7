#pragma once
// The set of platform services one engine instance runs on. The engine core reaches the
// outside world only through these interfaces; a backend owns the objects behind them.

namespace orv {

class Clock;
class UserPrompts;

struct Platform {
  Clock& clock;
  UserPrompts& prompts;
};

}  // namespace orv
