// What a knob or a button does between the device and the panel: one small
// state machine per control, with every timing it relies on named here.
//
//   RelativeControl knob(4);                  // acceleration up to 4 steps a detent
//   knob.turn(+1, when);                      // a detent clockwise, as the device reported it
//   auto runs = knob.take(now);               // {+1} (or more when turned fast); {} once taken
//
//   ButtonControl button;
//   button.change(true, when);                // the contact closed
//   for (Edge e : button.take(now)) ...       // Edge::Press once per press
//
// A relative control counts every detent in the direction it was turned.
// Contact bounce shows as a step back and forth within BounceWindow: a step
// against the direction of the last one is held until it has lasted
// BounceWindow without being undone, so bounce never gives a reversed step
// and a real turn back arrives BounceWindow late (at the next cycle). Steps
// a detent follow the acceleration curve below, by the detents of the last
// RateWindow.
//
// A button takes the first change of its contact at once and ignores what
// the contact does for ButtonDebounce after it, then takes the level it
// settled at: one press per press, however the contact bounces.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

namespace korvane {

using InputClock = std::chrono::steady_clock;

// Encoder contacts bounce for a millisecond or two at each detent; a step
// back within this window of the step before it is taken as bounce.
constexpr std::chrono::milliseconds BounceWindow{5};
// A push button's contact settles within some milliseconds; libinput waits
// 25 ms, and so do we.
constexpr std::chrono::milliseconds ButtonDebounce{25};
// The turning rate is the detents of this window before a detent, as a
// rate a second.
constexpr std::chrono::milliseconds RateWindow{250};

// The acceleration curve: at a turning rate (detents a second) a detent
// gives 1 + share * (acceleration - 1) steps, rounded to the nearest whole,
// the share rising in a straight line between the points. Below 6 detents a
// second (a careful tune) every detent is one step; from 20 a second (a
// fast spin) each gives the file's full acceleration.
struct AccelerationPoint {
  double detentsPerSecond;
  double share; // of the extra steps, 0 to 1
};
// clang-format off
constexpr AccelerationPoint AccelerationCurve[] = {
//   detents/s  share
    {0,         0.0},
    {6,         0.0},  // careful tuning: one step a detent
    {12,        0.4},
    {20,        1.0},  // a spin: the full acceleration
};
// clang-format on
constexpr int MaxAcceleration = 10;

// Steps a detent at a rate, for a control whose acceleration is `maximum`.
int accelerationSteps(double detentsPerSecond, int maximum);

class RelativeControl {
public:
  explicit RelativeControl(int acceleration = 1) : acceleration_(acceleration) {}
  // `detents` (positive clockwise) reported at `when`.
  void turn(int64_t detents, InputClock::time_point when);
  // The steps to make now, with acceleration, in the direction turned: a
  // run each way in the order turned (a held step back is given once it has
  // lasted BounceWindow).
  std::vector<int64_t> take(InputClock::time_point now);
  // A device that is gone: what it held is dropped.
  void reset();

private:
  int64_t stepsFor(int64_t detents, InputClock::time_point when);
  void ready(int64_t steps);
  // A step back that has lasted BounceWindow is a turn back: made ready.
  void release(InputClock::time_point now);

  int acceleration_;
  int direction_ = 0; // of the last step given: +1, -1, 0 for none yet
  int64_t held_ = 0;  // detents against direction_, not yet given
  InputClock::time_point heldSince_{};
  std::vector<int64_t> ready_;                // runs of steps to give, each one way
  std::deque<InputClock::time_point> recent_; // detents of the last RateWindow
};

class ButtonControl {
public:
  enum class Edge { Press, Release };
  // The contact closed (true) or opened at `when`.
  void change(bool closed, InputClock::time_point when);
  // The presses and releases to make now, in order.
  std::vector<Edge> take(InputClock::time_point now);
  // The device went: a button held is let go (a release), as a key is when
  // its keyboard is unplugged.
  void letGo();
  void reset();
  bool pressed() const { return pressed_; }

private:
  void settle(InputClock::time_point now);
  bool pressed_ = false; // as taken
  bool contact_ = false; // as last reported
  bool quiet_ = true;    // no change taken within ButtonDebounce
  InputClock::time_point takenAt_{};
  std::vector<Edge> edges_;
};

} // namespace korvane
