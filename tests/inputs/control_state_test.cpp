// The state machines between a device and the panel: detents counted in
// the direction turned, bounce never reversing a step, acceleration on its
// curve, one press per press.
#include "emulator/inputs/control_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

InputClock::time_point at(double ms) {
  return InputClock::time_point(std::chrono::duration_cast<InputClock::duration>(
      std::chrono::duration<double, std::milli>(1000000 + ms)));
}

struct Turn {
  double ms;
  int detents;
};

int64_t sum(const std::vector<int64_t> &runs) {
  int64_t total = 0;
  for (const int64_t run : runs)
    total += run;
  return total;
}

struct BounceCase {
  const char *what;
  std::vector<Turn> turns;
  double takeAt;
  std::vector<int64_t> steps; // taken after each turn, then at takeAt (a run each way summed)
};

TEST(RelativeControl, CountsDetentsAndTakesBounceForNothing) {
  const BounceCase cases[] = {
      {"a detent clockwise", {{0, 1}}, 100, {1, 0}},
      {"two detents at once", {{0, 2}}, 100, {2, 0}},
      {"bounce after a detent: back and forth within 2 ms",
       {{0, 1}, {1, -1}, {2, 1}},
       100,
       {1, 0, 0, 0}},
      {"bounce ending forth, then the next detent",
       {{0, 1}, {0.5, -1}, {1.5, 1}, {40, 1}},
       100,
       {1, 0, 0, 1, 0}},
      {"a real turn back: held for the bounce window, then given",
       {{0, 1}, {50, -1}},
       100,
       {1, 0, -1}},
      {"forth and back read together: both, in order", {{0, 2}, {20, -1}}, 100, {2, 0, -1}},
      {"a turn back of two detents comes whole", {{0, 1}, {50, -1}, {80, -1}}, 200, {1, 0, -2, 0}},
      {"bounce on a counter-clockwise turn",
       {{0, -1}, {1, 1}, {1.8, -1}, {30, -1}},
       100,
       {-1, 0, 0, -1, 0}},
      {"the first detent counter-clockwise is no reversal", {{0, -1}}, 100, {-1, 0}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const BounceCase &c = cases[i];
    RelativeControl knob;
    std::vector<int64_t> steps;
    for (const Turn &turn : c.turns) {
      knob.turn(turn.detents, at(turn.ms));
      steps.push_back(sum(knob.take(at(turn.ms))));
    }
    steps.push_back(sum(knob.take(at(c.takeAt))));
    EXPECT_EQ(steps, c.steps) << "case " << i << ": " << c.what;
  }
}

TEST(RelativeControl, NeverReversesUnderBounceHoweverFast) {
  // 2,000 detents clockwise at 30 a second, each followed by 2 ms of
  // contact bounce (back, forth, back, forth): every step is +, none lost.
  RelativeControl knob;
  int64_t total = 0;
  for (int i = 0; i < 2000; ++i) {
    const double t = i * 1000.0 / 30;
    for (const Turn &turn :
         {Turn{t, 1}, Turn{t + 0.4, -1}, Turn{t + 0.9, 1}, Turn{t + 1.5, -1}, Turn{t + 2, 1}}) {
      knob.turn(turn.detents, at(turn.ms));
      for (const int64_t steps : knob.take(at(turn.ms))) {
        ASSERT_GT(steps, 0) << "detent " << i;
        total += steps;
      }
    }
  }
  EXPECT_EQ(total, 2000);
}

TEST(RelativeControl, RunsComeInTheOrderTurned) {
  RelativeControl knob;
  knob.turn(3, at(0));
  knob.turn(-1, at(20));
  knob.turn(-1, at(30));
  knob.turn(2, at(60));
  EXPECT_EQ(knob.take(at(100)), (std::vector<int64_t>{3, -2, 2}));
}

TEST(AccelerationCurve, StepsADetentFollowTheCurve) {
  struct Case {
    double rate;
    int maximum, steps;
  };
  const Case cases[] = {
      {1, 4, 1},   {6, 4, 1},   {9, 4, 2},    {12, 4, 2},  {16, 4, 3},    {20, 4, 4},
      {100, 4, 4}, {100, 1, 1}, {20, 10, 10}, {12, 10, 5}, {100, 99, 10},
  };
  for (const Case &c : cases)
    EXPECT_EQ(accelerationSteps(c.rate, c.maximum), c.steps)
        << c.rate << " a second, at most " << c.maximum;
}

TEST(RelativeControl, SpunFastGivesBiggerSteps) {
  RelativeControl slow(4), fast(4);
  int64_t slowSteps = 0, fastSteps = 0;
  for (int i = 0; i < 20; ++i) {
    slow.turn(1, at(i * 500.0)); // 2 a second
    slowSteps += sum(slow.take(at(i * 500.0)));
    fast.turn(1, at(i * 20.0)); // 50 a second
    fastSteps += sum(fast.take(at(i * 20.0)));
  }
  EXPECT_EQ(slowSteps, 20);
  // The rate is counted over the last RateWindow: the first detents are slower.
  EXPECT_GT(fastSteps, 60);
  EXPECT_LE(fastSteps, 80);
}

struct Contact {
  double ms;
  bool closed;
};

TEST(ButtonControl, OnePressPerPress) {
  struct Case {
    const char *what;
    std::vector<Contact> contacts;
    int presses, releases;
    bool pressed; // at the end
  };
  const Case cases[] = {
      {"a clean press and release", {{0, true}, {200, false}}, 1, 1, false},
      {"a press that bounces",
       {{0, true}, {1, false}, {2, true}, {3, false}, {4, true}},
       1,
       0,
       true},
      {"press and release, both bouncing",
       {{0, true}, {1, false}, {2, true}, {150, false}, {151, true}, {152, false}},
       1,
       1,
       false},
      {"a tap shorter than the debounce", {{0, true}, {10, false}}, 1, 1, false},
      {"two presses", {{0, true}, {100, false}, {200, true}, {300, false}}, 2, 2, false},
      {"the same level twice", {{0, true}, {100, true}}, 1, 0, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    ButtonControl button;
    int presses = 0, releases = 0;
    const auto count = [&](double ms) {
      for (const ButtonControl::Edge edge : button.take(at(ms)))
        ++(edge == ButtonControl::Edge::Press ? presses : releases);
    };
    for (const Contact &contact : c.contacts) {
      button.change(contact.closed, at(contact.ms));
      count(contact.ms);
    }
    count(c.contacts.back().ms + 1000);
    EXPECT_EQ(presses, c.presses) << "case " << i << ": " << c.what;
    EXPECT_EQ(releases, c.releases) << "case " << i << ": " << c.what;
    EXPECT_EQ(button.pressed(), c.pressed) << "case " << i << ": " << c.what;
  }
}

} // namespace
} // namespace korvane
