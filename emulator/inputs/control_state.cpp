#include "emulator/inputs/control_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace korvane {

int accelerationSteps(double detentsPerSecond, int maximum) {
  const int top = std::clamp(maximum, 1, MaxAcceleration);
  double share = AccelerationCurve[std::size(AccelerationCurve) - 1].share;
  for (size_t i = 1; i < std::size(AccelerationCurve); ++i) {
    const AccelerationPoint &low = AccelerationCurve[i - 1], &high = AccelerationCurve[i];
    if (detentsPerSecond <= high.detentsPerSecond) {
      const double span = high.detentsPerSecond - low.detentsPerSecond;
      const double along = span > 0 ? (detentsPerSecond - low.detentsPerSecond) / span : 1;
      share = low.share + std::clamp(along, 0.0, 1.0) * (high.share - low.share);
      break;
    }
  }
  return 1 + static_cast<int>(std::lround(share * (top - 1)));
}

int64_t RelativeControl::stepsFor(int64_t detents, InputClock::time_point when) {
  int64_t steps = 0;
  for (int64_t i = 0; i < detents; ++i) {
    while (!recent_.empty() && when - recent_.front() >= RateWindow)
      recent_.pop_front();
    recent_.push_back(when);
    const double rate =
        static_cast<double>(recent_.size()) / std::chrono::duration<double>(RateWindow).count();
    steps += accelerationSteps(rate, acceleration_);
  }
  return steps;
}

void RelativeControl::turn(int64_t detents, InputClock::time_point when) {
  if (detents == 0)
    return;
  const int sign = detents > 0 ? 1 : -1;
  // A step back that has lasted is a turn back, given before what follows.
  release(when);
  const int64_t count = std::llabs(detents);
  if (direction_ == 0 || sign == direction_) {
    const int64_t undone = std::min(count, held_); // bounce undone
    held_ -= undone;
    direction_ = sign;
    ready(sign * stepsFor(count - undone, when));
    return;
  }
  if (held_ == 0)
    heldSince_ = when;
  held_ += count;
}

void RelativeControl::release(InputClock::time_point now) {
  if (held_ == 0 || now - heldSince_ < BounceWindow)
    return;
  direction_ = -direction_;
  recent_.clear(); // a turn back starts slow
  ready(direction_ * stepsFor(held_, heldSince_));
  held_ = 0;
}

void RelativeControl::ready(int64_t steps) {
  if (steps == 0)
    return;
  if (!ready_.empty() && (ready_.back() > 0) == (steps > 0))
    ready_.back() += steps;
  else
    ready_.push_back(steps);
}

std::vector<int64_t> RelativeControl::take(InputClock::time_point now) {
  release(now);
  return std::exchange(ready_, {});
}

void RelativeControl::reset() {
  direction_ = 0;
  held_ = 0;
  ready_.clear();
  recent_.clear();
}

void ButtonControl::change(bool closed, InputClock::time_point when) {
  contact_ = closed;
  if (closed == pressed_ || (!quiet_ && when - takenAt_ < ButtonDebounce))
    return; // the same level, or bounce after a change taken
  pressed_ = closed;
  takenAt_ = when;
  quiet_ = false;
  edges_.push_back(closed ? Edge::Press : Edge::Release);
}

void ButtonControl::settle(InputClock::time_point now) {
  if (quiet_ || now - takenAt_ < ButtonDebounce)
    return;
  quiet_ = true;
  if (contact_ != pressed_)
    change(contact_, now); // the level the contact settled at
}

std::vector<ButtonControl::Edge> ButtonControl::take(InputClock::time_point now) {
  settle(now);
  return std::exchange(edges_, {});
}

void ButtonControl::letGo() {
  if (pressed_)
    edges_.push_back(Edge::Release);
  pressed_ = contact_ = false;
  quiet_ = true;
}

void ButtonControl::reset() { *this = ButtonControl(); }

} // namespace korvane
