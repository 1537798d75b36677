// A session's recording: inputs in order, the cycles between them merged
// into cycle lines.
#include "emulator/server/scenario_recorder.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ScenarioRecorder, WritesInputsBetweenTheirCycles) {
  ScenarioRecorder recorder;
  recorder.input("var 23 0x1830"); // before any cycle
  recorder.cycled(1);
  recorder.cycled(1);
  recorder.input("lvar SW_COM1_ON 0");
  recorder.input("select 19");
  recorder.cycled(1);
  recorder.cycled(0); // a scenario's "cycle 2 ticks 0"
  recorder.cycled(0);
  recorder.cycled(2.5);
  EXPECT_EQ(recorder.text("first line\nsecond line"), "# first line\n"
                                                      "# second line\n"
                                                      "var 23 0x1830\n"
                                                      "cycle 2\n"
                                                      "lvar SW_COM1_ON 0\n"
                                                      "select 19\n"
                                                      "cycle\n"
                                                      "cycle 2 ticks 0\n"
                                                      "cycle 1 ticks 2.5\n");
  EXPECT_EQ(recorder.inputCount(), 3u);
}

TEST(ScenarioRecorder, NothingRecordedIsJustTheHeader) {
  EXPECT_EQ(ScenarioRecorder().text("only this"), "# only this\n");
}

} // namespace
} // namespace korvane
