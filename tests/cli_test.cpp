// What every subcommand shares (emulator/cli/cli.h): the summary line a run ends
// with, the reasons option values are refused with, and the exit code each
// kind of error maps to.
#include "emulator/cli/cli.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(Cli, SummaryLineCountsExpectationsAndCycles) {
  const struct {
    RunReport report;
    uint64_t cycles;
    const char *line;
  } cases[] = {
      {{42, 0, false}, 1200, "t.scenario: 42 expectations held in 1,200 cycles"},
      {{1, 0, false}, 1, "t.scenario: 1 expectation held in 1 cycle"},
      {{0, 0, false}, 0, "t.scenario: 0 expectations held in 0 cycles"},
      {{42, 2, false}, 1234567, "t.scenario: 2 of 42 expectations failed in 1,234,567 cycles"},
      {{5, 1, true}, 3, "t.scenario: stopped after 3 cycles, 4 of 5 expectations held"},
      {{0, 0, true}, 1000, "t.scenario: stopped after 1,000 cycles, 0 of 0 expectations held"},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(runSummary("t.scenario", cases[i].report, cases[i].cycles), cases[i].line)
        << "case " << i;
}

TEST(Cli, OptionNumbersAreCheckedWithTheirReason) {
  const struct {
    const char *text;
    Whole whole;
    const char *passed; // the text handed on, or null when refused
  } cases[] = {
      {"8018", Whole::Yes, "8018"}, {"0x1F", Whole::No, "31"},     {"0", Whole::Yes, "0"},
      {"-0", Whole::Yes, "0"},      {"65535", Whole::Yes, "65535"}, {"65536", Whole::Yes, nullptr},
      {"-1", Whole::Yes, nullptr},  {"80.5", Whole::Yes, nullptr},  {"010", Whole::Yes, "10"},
      {"abc", Whole::Yes, nullptr}, {"", Whole::Yes, nullptr},      {"0.5", Whole::No, "0.5"},
      {"1e3", Whole::No, "1000"},   {"nan", Whole::No, nullptr},    {"inf", Whole::No, nullptr},
      {"0.01", Whole::No, nullptr},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    const double max = c.whole == Whole::Yes ? 65535 : 1000;
    const double min = c.whole == Whole::Yes ? 0 : 0.1;
    std::string text = c.text;
    const std::string reason = checkNumber(text, "a value", min, max, c.whole);
    if (c.passed) {
      EXPECT_EQ(reason, "") << "case " << i;
      EXPECT_EQ(text, c.passed) << "case " << i;
    } else {
      EXPECT_EQ(reason, "expected a value from " + std::string(min == 0 ? "0" : "0.1") + " to " +
                            (max == 1000 ? "1000" : "65535") + ", got " + c.text)
          << "case " << i;
    }
  }
}

// A port or count in another notation than decimal is refused as such,
// even when its value lies in range.
TEST(Cli, WholeNumbersAreDecimal) {
  for (const char *text : {"0x10", "0x1F90", "1e3"}) {
    std::string value = text;
    EXPECT_EQ(checkNumber(value, "a port number", 0, 65535, Whole::Yes),
              "expected a port number from 0 to 65535 in decimal, got " + std::string(text))
        << text;
  }
}

TEST(Cli, EachKindOfErrorHasItsExitCode) {
  EXPECT_EQ(exitCode(ErrorKind::Failed), 1);
  EXPECT_EQ(exitCode(ErrorKind::Malformed), 2);
  EXPECT_EQ(exitCode(ErrorKind::Usage), 3);
  EXPECT_EQ(finish(CommandResult(1)), 1);
  EXPECT_EQ(finish(programError(ErrorKind::Malformed, "x")), 2);
}

} // namespace
} // namespace korvane
