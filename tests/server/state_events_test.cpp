// The state and controls events from one snapshot to another: only what
// differs, the controls' ids when their order changed, the log lines the
// page lacks, nothing when all is the same.
#include "emulator/server/state_events.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

const EventSnapshot Before{.members = {{"session", "0"}, {"rate", "18"}, {"running", "true"}},
                           .controls = {{"a", R"({"id":"a","v":1})"}, {"b", R"({"id":"b","v":2})"}},
                           .logSeq = 3};

TEST(StateEvents, OnlyWhatDiffersIsSent) {
  const std::string clock = R"(,"cycle":5,"tick":90)";
  struct Case {
    const char *what;
    bool fromNothing;
    EventSnapshot to;
    std::string log;
    std::string expected;
  };
  EventSnapshot rate = Before;
  rate.members[1].second = "9";
  EventSnapshot control = Before;
  control.controls[1].second = R"({"id":"b","v":3})";
  EventSnapshot order = Before;
  std::swap(order.controls[0], order.controls[1]);
  order.controls.emplace_back("c", R"({"id":"c","v":0})");
  const Case cases[] = {
      {"the same", false, Before, "[]", ""},
      {"a member", false, rate, "[]",
       "event: state\ndata: {\"cycle\":5,\"tick\":90,\"rate\":9}\n\n"},
      {"log lines only", false, Before, R"([{"seq":4,"text":"x"}])",
       "event: state\ndata: {\"cycle\":5,\"tick\":90,\"log\":[{\"seq\":4,\"text\":\"x\"}]}\n\n"},
      {"a control", false, control, "[]",
       "event: controls\ndata: {\"ids\":null,\"changed\":[{\"id\":\"b\",\"v\":3}]}\n\n"},
      {"controls reordered, one new", false, order, "[]",
       "event: controls\ndata: "
       "{\"ids\":[\"b\",\"a\",\"c\"],\"changed\":[{\"id\":\"c\",\"v\":0}]}\n\n"},
      {"nothing sent yet", true, Before, "[]",
       "event: state\ndata: "
       "{\"cycle\":5,\"tick\":90,\"session\":0,\"rate\":18,\"running\":true}\n\n"
       "event: controls\ndata: {\"ids\":[\"a\",\"b\"],\"changed\":[{\"id\":\"a\",\"v\":1},"
       "{\"id\":\"b\",\"v\":2}]}\n\n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(snapshotEvents(c.fromNothing ? nullptr : &Before, c.to, clock, c.log), c.expected)
        << c.what;
}

} // namespace
} // namespace korvane
