// The scenario parser: every command form it reads, and the text of every
// kind of error it reports, with its line.
#include "emulator/scenario/scenario.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvane {
namespace {

GaugeCatalog TestCatalog() {
  return {{
      {"RadioTrans",
       {ElementStaticImage, ElementMovingImage, ElementMovingImage, ElementMovingImage,
        ElementMovingImage, ElementIcon, ElementIcon}},
      {"RadioAdf", {ElementStaticImage, ElementString}},
  }};
}

struct ErrorCase {
  const char *text;
  int line;
  const char *message;
};

const ErrorCase Errors[] = {
    {"frobnicate", 1,
     "unknown command 'frobnicate' (known: place, service, var, avar, lvar, tick, cycle, fail, "
     "click, wheel, hover, select, failure, key, calc, snapshot, repeat, end, expect)"},
    {"cycles 3", 1, "unknown command 'cycles': did you mean 'cycle'?"},
    {"Place RadioTrans", 1, "unknown command 'Place': did you mean 'place'?"},
    {"ecpext lvar X 1", 1, "unknown command 'ecpext': did you mean 'expect'?"},
    {"\"place\" RadioTrans", 1, "commands take no quotes: 'place'"},
    {"# comment\n\nplace RadioFoo", 3, "unknown gauge 'RadioFoo' (known: RadioTrans, RadioAdf)"},
    {"place RadioTran", 1, "unknown gauge 'RadioTran': did you mean 'RadioTrans'?"},
    {"place radioadv", 1, "unknown gauge 'radioadv': did you mean 'RadioAdf'?"},
    {"place", 1, "usage: place GAUGE"},
    {"place RadioTrans RadioAdf", 1, "usage: place GAUGE"},
    {"place \"RadioTrans\"", 1, "gauge names take no quotes: 'RadioTrans'"},
    {"cycle RadioTrans", 1, "bad number 'RadioTrans'"},
    {"cycle 1.5", 1, "expected an integer from 0 to 100000000, got '1.5'"},
    {"cycle -1", 1, "expected an integer from 0 to 100000000, got '-1'"},
    {"cycle 3 ticks", 1, "usage: cycle [COUNT [ticks STEP]]"},
    {"cycle 3 tocks 2", 1, "usage: cycle [COUNT [ticks STEP]]"},
    {"cycle 3 ticks inf", 1, "the tick step must be a finite number, got 'inf'"},
    {"tick +5", 1, "bad number '+5'"},
    {"tick 5x", 1, "bad number '5x'"},
    {"tick 0x", 1, "bad number '0x'"},
    {"tick Infinity", 1, "bad number 'Infinity'"},
    // A named switch is told the numbers of its positions; another name is not.
    {"lvar SW_COM1_ON on", 1,
     "bad number 'on': SW_COM1_ON takes the number of its position, 0 (off) or 1 (on)"},
    {"expect lvar SW_TRANS_POS alt", 1,
     "bad number 'alt': SW_TRANS_POS takes the number of its position, 0 (OFF), 1 (SBY), 2 (ON), "
     "3 (ALT) or 4 (TST)"},
    {"lvar KORVANE_ANY on", 1, "bad number 'on'"},
    {"var 99 1", 1, "unknown host variable 99 (korvane-panel vars lists them)"},
    {"var 38 1.5", 1, "host variable 38 is BCD: it takes an integer from 0 to 0xFFFFFFFF, not 1.5"},
    {"var 38 0x100000000", 1,
     "host variable 38 is BCD: it takes an integer from 0 to 0xFFFFFFFF, not 4294967296"},
    {"var 23 nan", 1, "host variable 23 is BCD: it takes an integer from 0 to 0xFFFFFFFF, not nan"},
    {"var 31.5 1", 1, "expected an integer from -2147483648 to 2147483647, got '31.5'"},
    {"avar (A:GPS WP DISTANCE, km) 3", 1,
     "unknown A: variable (A:GPS WP DISTANCE, km): GPS WP DISTANCE is read in nmiles, not km"},
    {"avar (A:GPS GROUND SPEED, knotz) 3", 1,
     "unknown A: variable (A:GPS GROUND SPEED, knotz): 'knotz' is no unit; GPS GROUND SPEED is "
     "read in knots"},
    {"avar (A:GPS WP DISTANSE, nmiles) 3", 1,
     "unknown A: variable (A:GPS WP DISTANSE, nmiles): did you mean (A:GPS WP DISTANCE, ...)?"},
    {"avar (A:ENGINE RPM, rpm) 3", 1,
     "unknown A: variable (A:ENGINE RPM, rpm) (korvane-panel vars lists them)"},
    {"avar GPS 3", 1, "expected an A: variable such as (A:GPS WP DISTANCE, nmiles), got 'GPS'"},
    {"avar (A:GPS WP DISTANCE, nmiles 3", 1, "unclosed parenthesis: a closing ) is missing"},
    {"expect avar (A:TRANSPONDER STATE, bool) 1", 1,
     "unknown A: variable (A:TRANSPONDER STATE, bool): TRANSPONDER STATE is read in enum, not "
     "bool"},
    {"expect avar TRANSPONDER 1", 1,
     "expected an A: variable such as (A:GPS WP DISTANCE, nmiles), got 'TRANSPONDER'"},
    {"expect avar (A:TRANSPONDER STATE, enum) on", 1, "bad number 'on'"},
    {"lvar \"SW\" 1", 1, "bad variable name 'SW'"},
    {"service RadioTrans 7", 1,
     "RadioTrans has not been placed (0 instances of RadioTrans so far)"},
    {"place RadioTrans\nservice RadioTrans#2 7", 2,
     "RadioTrans#2 has not been placed (1 instance of RadioTrans so far)"},
    {"place RadioTrans\nclick RadioTrans#0 1 1", 2,
     "bad instance 'RadioTrans#0': expected GAUGE or GAUGE#N with N from 1"},
    {"place RadioTrans\nclick RadioTrans#x 1 1", 2,
     "bad instance 'RadioTrans#x': expected GAUGE or GAUGE#N with N from 1"},
    {"place RadioTrans\nclick RadioFoo#2 1 1", 2,
     "unknown gauge 'RadioFoo' (known: RadioTrans, RadioAdf)"},
    {"place RadioTrans\nservice \"RadioTrans\" 1", 2, "gauge names take no quotes: 'RadioTrans'"},
    {"place RadioTrans\nclick RadioTrans 1.5 1", 2,
     "expected an integer from -2147483648 to 2147483647, got '1.5'"},
    {"place RadioTrans\nhover RadioTrans 1", 2, "usage: hover GAUGE X Y"},
    {"place RadioTrans\nclick RadioTrans 1 1 sideways", 2,
     "expected left, right, middle, LeftSingle, RightSingle, MiddleSingle, LeftDouble, "
     "RightDouble, MiddleDouble, LeftDrag, RightDrag, MiddleDrag, LeftRelease, RightRelease, "
     "MiddleRelease, WheelUp, WheelDown, Move or Leave, got 'sideways'"},
    {"place RadioTrans\nclick RadioTrans 1 1 left 2", 2,
     "usage: click GAUGE X Y [left|right|middle|KIND]"},
    {"place RadioTrans\nwheel RadioTrans 1 1", 2, "usage: wheel GAUGE X Y up|down"},
    {"place RadioTrans\nwheel RadioTrans 1 1 left", 2, "expected up or down, got 'left'"},
    {"failure 20 maybe", 1, "expected on or off, got 'maybe'"},
    {"failure 20 \"on\"", 1, "expected on or off without quotes, got 'on'"},
    {"failure 20 of", 1, "expected on or off, got 'of'"}, // as near to both
    {"failure 20 onn", 1, "expected on or off, got 'onn': did you mean 'on'?"},
    {"place RadioTrans\nexpect RadioTrans 6 valeu -1", 2,
     "expected value, hidden or text, got 'valeu': did you mean 'value'?"},
    {"fail everything", 1, "usage: fail calc [CODE] | fail lookup | fail off"},
    {"fail lookup now", 1, "usage: fail calc [CODE] | fail lookup | fail off"},
    {"select", 1, "usage: select ID"},
    {"place RadioTrans\nexpect RadioTrans 8 value 1", 2,
     "RadioTrans has no element 8 (its elements are 1 to 7; "
     "korvane-panel describe RadioTrans lists them)"},
    {"place RadioTrans\nexpect RadioTrans 0 value 1", 2,
     "RadioTrans has no element 0 (its elements are 1 to 7; "
     "korvane-panel describe RadioTrans lists them)"},
    {"place RadioTrans\nexpect RadioTrans 1.5 value 1", 2,
     "RadioTrans has no element 1.5 (its elements are 1 to 7; "
     "korvane-panel describe RadioTrans lists them)"},
    {"place RadioTrans\nexpect RadioTrans 6 colour 1", 2,
     "expected value, hidden or text, got 'colour'"},
    {"place RadioTrans\nexpect RadioTrans 6 hidden yes", 2,
     "expected 0 or 1 after hidden, got 'yes'"},
    {"place RadioTrans\nexpect RadioTrans 6 text \"x\"", 2,
     "RadioTrans element 6 is an icon, not a string"},
    {"place RadioTrans\nexpect RadioTrans 2 text \"x\"", 2,
     "RadioTrans element 2 is a moving image, not a string"},
    {"place RadioAdf\nexpect RadioAdf 2 text 1750.5", 2,
     "expected text in double quotes, got '1750.5'"},
    {"place RadioAdf\nexpect RadioAdf 2 text \"1750.5", 2,
     "unterminated text: a closing \" is missing"},
    {"place RadioAdf\nexpect RadioAdf 2 text \"a\\nb\"", 2,
     "unknown escape in text: only \\\" and \\\\ are known"},
    {"place RadioAdf\nexpect RadioAdf 2 text \"a\"b", 2,
     "text in quotes must be followed by a blank"},
    {"place RadioTrans\nexpect RadioTrans 6 value", 2,
     "usage: expect GAUGE ELEMENT value|hidden|text EXPECTED"},
    {"expect", 1,
     "usage: expect GAUGE ELEMENT value|hidden|text EXPECTED, or expect "
     "lvar|var|tooltip|calls|registrations ..."},
    {"expect lvar SW", 1, "usage: expect lvar NAME VALUE"},
    {"expect var 77 1", 1, "unknown host variable 77 (korvane-panel vars lists them)"},
    {"expect var 16 -1", 1,
     "host variable 16 is BCD: it takes an integer from 0 to 0xFFFFFFFF, not -1"},
    {"expect tooltip 0", 1, "expected an integer from 1 to 4294967295, got '0'"},
    {"expect tooltip maybe", 1, "bad number 'maybe'"},
    {"expect calls \"(L:X, number)\" -1", 1,
     "expected an integer from 0 to 9007199254740992, got '-1'"},
    {"expect registrations SW", 1, "usage: expect registrations NAME COUNT"},
    {"place RadioTrans\r\ncycle\r\ncycle x\r\n", 3, "bad number 'x'"},
    {"repeat\nend", 1, "usage: repeat COUNT"},
    {"repeat -1\nend", 1, "expected an integer from 0 to 100000000, got '-1'"},
    {"repeat 2 cycles\nend", 1, "usage: repeat COUNT"},
    {"cycle\nend", 2, "end without repeat"},
    {"repeat 2\ncycle", 1, "repeat without end"},
    {"repeat 2\nrepeat 3\nend", 1, "repeat without end"}, // the inner one is ended
    {"repeat x\ncycle\nend", 1, "bad number 'x'"},        // its end is no second fault
    {"repeat 2\ncycle\nend 2", 3, "usage: end"},          // nor is its repeat
    {"repeat 2\ncycle\nend\nend", 4, "end without repeat"},
    {"cycle\nrepeat 2\nplace RadioTrans\nend", 3,
     "place cannot be repeated: put it before the repeat of line 2"},
    // A snapshot's file stays inside the output folder.
    {"place RadioAdf\nsnapshot RadioAdf /any/absolute/notes.txt", 2,
     "snapshot file '/any/absolute/notes.txt' is an absolute path: name a file inside the output "
     "folder"},
    {"place RadioAdf\nsnapshot RadioAdf ../../x/y.png", 2,
     "snapshot file '../../x/y.png' leaves the output folder or has an empty part: use names "
     "separated by single '/', without '.' or '..'"},
    {"place RadioAdf\nsnapshot RadioAdf a/../../y.png", 2,
     "snapshot file 'a/../../y.png' leaves the output folder or has an empty part: use names "
     "separated by single '/', without '.' or '..'"},
    {"place RadioAdf\nsnapshot RadioAdf a//y.png", 2,
     "snapshot file 'a//y.png' leaves the output folder or has an empty part: use names "
     "separated by single '/', without '.' or '..'"},
    {"place RadioAdf\nsnapshot RadioAdf a/", 2,
     "snapshot file 'a/' leaves the output folder or has an empty part: use names separated by "
     "single '/', without '.' or '..'"},
    {"place RadioAdf\nsnapshot RadioAdf ..\\y.png", 2,
     "snapshot file '..\\y.png' holds a character a file name cannot hold portably (\\, : or a "
     "control character)"},
    {"place RadioAdf\nsnapshot RadioAdf C:y.png", 2,
     "snapshot file 'C:y.png' holds a character a file name cannot hold portably (\\, : or a "
     "control character)"},
    // What a run may do, repeats multiplied out.
    {"cycle\nrepeat 100000000\n  repeat 100000000\n    cycle\n  end\nend", 2,
     "the run would take more than 1000000000 cycles, the most a run may: make the counts "
     "smaller"},
    {"repeat 11\ncycle 100000000\nend", 1,
     "the run would take more than 1000000000 cycles, the most a run may: make the counts "
     "smaller"},
    {"cycle 100000000\nrepeat 10\ncycle 90000000\nend\ncycle 2", 5,
     "the run would take more than 1000000000 cycles, the most a run may: make the counts "
     "smaller"},
    {"repeat 100000000\n  repeat 100000000\n  end\nend", 1,
     "the run would carry out more than 1000000000 commands, repeats counted, the most a run "
     "may: make the counts smaller"},
};

// Runs up to the bounds are taken.
TEST(ScenarioParser, RunsUpToTheBoundsAreTaken) {
  const GaugeCatalog catalog = TestCatalog();
  for (const char *text : {"repeat 10\ncycle 100000000\nend",
                           "repeat 10000\n  repeat 33333\n    cycle\n  end\nend"}) {
    auto parsed = parseScenario(text, catalog);
    EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error().list.front().text);
  }
}

TEST(ScenarioParser, ReportsErrorsWithLineAndText) {
  const GaugeCatalog catalog = TestCatalog();
  for (size_t i = 0; i < std::size(Errors); ++i) {
    const ErrorCase &c = Errors[i];
    auto parsed = parseScenario(c.text, catalog);
    ASSERT_FALSE(parsed) << "case " << i << ": " << c.text;
    // One fault, one message: nothing said twice about the same mistake.
    ASSERT_EQ(parsed.error().total, 1u) << "case " << i << ": " << parsed.error().report("t");
    EXPECT_EQ(parsed.error().list[0].line, c.line) << "case " << i;
    EXPECT_EQ(parsed.error().list[0].text, c.message) << "case " << i;
  }
}

TEST(ScenarioParser, ReportsEveryErrorOfAFile) {
  // A line in error is left out and the rest is read as if it were not
  // there: the repeat on line 3 still pairs with the end on line 6.
  auto parsed = parseScenario("plase RadioTrans\n"
                              "place RadioTrans\n"
                              "repeat 2\n"
                              "  cycle x\n"
                              "  expect RadioTrans 9 value 1\n"
                              "end\n"
                              "tick 1\n"
                              "repeat 3\n",
                              TestCatalog());
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().report("t.scenario"),
            "t.scenario:1: unknown command 'plase': did you mean 'place'?\n"
            "t.scenario:4: bad number 'x'\n"
            "t.scenario:5: RadioTrans has no element 9 (its elements are 1 to 7; korvane-panel "
            "describe RadioTrans lists them)\n"
            "t.scenario:8: repeat without end\n");
}

TEST(ScenarioParser, KeepsTheFirstErrorsAndCountsTheRest) {
  std::string text;
  for (size_t i = 0; i < MaxParseErrors + 5; ++i)
    text += "cycle x\n";
  auto parsed = parseScenario(text, TestCatalog());
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().total, MaxParseErrors + 5);
  ASSERT_EQ(parsed.error().list.size(), MaxParseErrors);
  EXPECT_EQ(parsed.error().list.back().line, static_cast<int>(MaxParseErrors));
  const std::string report = parsed.error().report("t");
  EXPECT_TRUE(report.ends_with("t:20: bad number 'x'\nt: 5 more errors not shown\n")) << report;
}

TEST(ScenarioParser, ReadsEveryCommand) {
  const char *text = R"scenario(# a comment line
place RadioTrans            # a comment after a command
place RadioTrans
place RadioAdf
service RadioTrans#2 7
var 38 0x1200
var 31 -3.5
var 354 nan
var 31 -inf
var 31 -0
avar (A:GPS GROUND SPEED,  knots) 120
lvar SW_TRANS_POS 4
tick 1e3
cycle
cycle 24
cycle 3 ticks 0
cycle 10 ticks 0.5
fail calc
fail calc (L:SW_TRANS_POS, number)
fail calc "1 (>L:SW_ADF_ON, number)"
fail lookup
fail off
click RadioAdf 120 -10
hover RadioTrans#2 60 30
select 19
failure 20 on
failure 20 off
expect RadioTrans 6 value -1
expect RadioTrans#2 7 value nan
expect RadioTrans 2 hidden 1
expect RadioAdf 2 text "say \"hi\" \\ #not a comment"
expect RadioAdf 2 text ""
expect lvar SW_TRANS_POS 4
expect var 16 0x751
expect tooltip 0xAB47
expect tooltip none
expect calls "(L:SW_TRANS_POS, number)" 3
expect registrations SW_TRANS_POS 1
)scenario";
  auto parsed = parseScenario(text, TestCatalog());
  ASSERT_TRUE(parsed) << parsed.error().report("t");
  const auto &commands = *parsed;
  ASSERT_EQ(commands.size(), 37u);
  EXPECT_EQ(commands[0].line, 2);

  const auto &service = std::get<command::Service>(commands[3].body);
  EXPECT_EQ(service.instance.gauge, "RadioTrans");
  EXPECT_EQ(service.instance.ordinal, 2);
  EXPECT_EQ(service.service, 7);
  EXPECT_EQ(std::get<command::SetVar>(commands[4].body).value, 0x1200);
  EXPECT_TRUE(std::isnan(std::get<command::SetVar>(commands[6].body).value));
  EXPECT_TRUE(std::signbit(std::get<command::SetVar>(commands[8].body).value));
  const auto &avar = std::get<command::SetAVar>(commands[9].body);
  EXPECT_EQ(avar.name, "GPS GROUND SPEED");
  EXPECT_EQ(avar.unit, "knots");
  EXPECT_EQ(std::get<command::Tick>(commands[11].body).value, 1000);
  const auto cycle = [&](size_t i) { return std::get<command::Cycle>(commands[i].body); };
  EXPECT_EQ(cycle(12).count, 1);
  EXPECT_EQ(cycle(12).ticksPerCycle, 1);
  EXPECT_EQ(cycle(13).count, 24);
  EXPECT_EQ(cycle(14).ticksPerCycle, 0);
  EXPECT_EQ(cycle(15).ticksPerCycle, 0.5);
  EXPECT_EQ(std::get<command::Fail>(commands[17].body).code, "(L:SW_TRANS_POS, number)");
  EXPECT_EQ(std::get<command::Fail>(commands[18].body).code, "1 (>L:SW_ADF_ON, number)");
  EXPECT_EQ(std::get<command::Click>(commands[21].body).y, -10);
  EXPECT_EQ(std::get<command::Hover>(commands[22].body).instance.label(), "RadioTrans#2");
  EXPECT_TRUE(std::get<command::Failure>(commands[24].body).active);
  EXPECT_FALSE(std::get<command::Failure>(commands[25].body).active);
  EXPECT_EQ(std::get<command::ExpectText>(commands[29].body).text, "say \"hi\" \\ #not a comment");
  EXPECT_EQ(std::get<command::ExpectText>(commands[30].body).text, "");
  EXPECT_EQ(std::get<command::ExpectTooltip>(commands[33].body).id, 0xAB47u);
  EXPECT_EQ(std::get<command::ExpectTooltip>(commands[34].body).id, 0u);
  EXPECT_EQ(std::get<command::ExpectCalls>(commands[35].body).count, 3u);
}

// Gauge names ignore case, as in panel.cfg; the commands carry the module's
// spelling, so that every spelling counts instances of one gauge.
TEST(ScenarioParser, GaugeNamesIgnoreCase) {
  const auto commands =
      parseScenario("place radiotrans\nplace RADIOTRANS\nservice radioTrans#2 7\n", TestCatalog());
  ASSERT_TRUE(commands) << commands.error().report("t.scenario");
  ASSERT_EQ(commands->size(), 3u);
  EXPECT_EQ(std::get<command::Place>((*commands)[0].body).gauge, "RadioTrans");
  EXPECT_EQ(std::get<command::Place>((*commands)[1].body).gauge, "RadioTrans");
  const auto &service = std::get<command::Service>((*commands)[2].body);
  EXPECT_EQ(service.instance.gauge, "RadioTrans");
  EXPECT_EQ(service.instance.ordinal, 2);
}

TEST(ScenarioParser, ClickKindsAndTheWheel) {
  const std::string_view text = "place RadioTrans\n"
                                "click RadioTrans 1 2\n"
                                "click RadioTrans 1 2 right\n"
                                "click RadioTrans 1 2 middle\n"
                                "click RadioTrans 1 2 LeftDouble\n"
                                "wheel RadioTrans 1 2 up\n"
                                "wheel RadioTrans 1 2 down\n";
  auto parsed = parseScenario(text, TestCatalog());
  ASSERT_TRUE(parsed) << parsed.error().report("t");
  const MouseKind want[] = {MouseKind::LeftSingle, MouseKind::RightSingle, MouseKind::MiddleSingle,
                            MouseKind::LeftDouble, MouseKind::WheelUp,     MouseKind::WheelDown};
  ASSERT_EQ(parsed->size(), 1 + std::size(want));
  for (size_t i = 0; i < std::size(want); ++i)
    EXPECT_EQ(std::get<command::Click>((*parsed)[i + 1].body).kind, want[i]) << "line " << i + 2;
}

TEST(ScenarioParser, AHashInsideAWordIsNoComment) {
  auto parsed = parseScenario("place RadioTrans\nplace RadioTrans\nselect 1 #comment\n"
                              "service RadioTrans#2 7#not-a-comment",
                              TestCatalog());
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().report("t"), "t:4: bad number '7#not-a-comment'\n");
}

} // namespace
} // namespace korvane
