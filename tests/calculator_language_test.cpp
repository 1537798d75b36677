// The calculator language beyond the module's four forms: every operator of
// the table against results the host's documentation gives (or, where it
// leaves them open, what docs/calculator.md says the emulator chose),
// control flow, registers, strings, and the K:, M: and G: variables.
#include "emulator/cockpit/calculator.h"
#include "emulator/cockpit/calculator_operators.h"
#include "emulator/cockpit/key_events.h"
#include "emulator/support/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace korvane {
namespace {

struct OperatorCase {
  const char *code;
  double result;
};

// One row or more per operator of the table; rpn::operators() must all
// appear (OperatorTableCasesCoverEveryOperator).
const OperatorCase OperatorCases[] = {
    {"3 4 +", 7},
    {"3 4 -", -1},
    {"3 4 *", 12},
    {"3 4 /", 0.75},
    {"7 3 %", 1},
    {"7 2 div", 3},
    {"-7 2 div", -3},
    {"3 4 min", 3},
    {"3 4 max", 4},
    {"2 10 pow", 1024},
    {"8 2 log", 3},
    {"1 1 atg2", std::numbers::pi / 4},
    {"5 neg", -5},
    {"5 /-/", -5},
    {"5 ++", 6},
    {"5 --", 4},
    {"-2.5 abs", 2.5},
    {"-2.7 int", -2},
    {"2.7 int", 2},
    {"-2.5 flr", -3},
    {"2.1 ceil", 3},
    {"2.5 near", 3},
    {"2.4 near", 2},
    {"2.75 frac", 0.75},
    {"3 sqr", 9},
    {"16 sqrt", 4},
    {"0 exp", 1},
    {"1 ln", 0},
    {"1000 lg", 3},
    {"0 sin", 0},
    {"0 cos", 1},
    {"0 tg", 0},
    {"pi 4 / ctg", 1.0000000000000002},
    {"1 asin", std::numbers::pi / 2},
    {"1 acos", 0},
    {"1 atg", std::numbers::pi / 4},
    {"180 dgrd", std::numbers::pi},
    {"pi rddg", 180},
    {"-90 dnor", 270},
    {"725 d360", 5},
    {"pi -3 * rnor", std::numbers::pi},
    {"5 0 10 rng", 1},
    {"11 0 10 rng", 0},
    {"pi", std::numbers::pi},
    {"2 2 ==", 1},
    {"2 2 eq", 1},
    {"2 3 !=", 1},
    {"2 2 ne", 0},
    {"2 3 <", 1},
    {"3 2 lt", 0},
    {"3 2 >", 1},
    {"3 2 gt", 1},
    {"2 2 <=", 1},
    {"3 2 le", 0},
    {"2 2 >=", 1},
    {"1 2 ge", 0},
    {"0 !", 1},
    {"3 not", 0},
    {"1 1 &&", 1},
    {"1 0 and", 0},
    {"0 0 ||", 0},
    {"0 2 or", 1},
    {"12 10 &", 8},
    {"12 3 |", 15},
    {"12 10 ^", 6},
    {"0 ~", -1},
    {"1 4 <<", 16},
    {"256 4 >>", 16},
    {"'ab' 'cd' scat 'abcd' ==", 1},
    {"'abc' 'abc' scmp", 0},
    {"'abc' 'abd' scmp", -1},
    {"'ABC' 'abc' scmi", 0},
    {"'hello' 'll' sstr", 2},
    {"'hello' 'z' sstr", -1},
    {"'AbC' lc 'abc' ==", 1},
    {"'AbC' uc 'ABC' ==", 1},
    {"'A' ord", 65},
    {"66 chr 'B' ==", 1},
    {"322 chr 'B' ==", 1},    // a byte: the code modulo 256, as documented
    {"-190 chr 'B' ==", 1},   // -190 is 66 modulo 256
    {"256 chr '' ==", 1},     // code 0 is no character
    {"'hello' 'l' schr", 2},  // where the symbol first stands
    {"'hello' 'lo' schr", 2}, // the symbol is the string's first character
    {"'hello' 'z' schr", -1},
    {"'hello' '' schr", -1},
    {"1 eps 2 -52 pow ==", 1}, // the step to the next larger number
    {"-1024 eps 2 -42 pow ==", 1},
    {"0 eps 0 >", 1},
    {"10 20 1 ?", 20}, // a b c ?: b when c holds
    {"10 20 0 ?", 10},
    {"10 20 30 3 0 case", 30}, // v2 v1 v0 n i case: index 0 is the last value
    {"10 20 30 3 2 case", 10},
    {"10 20 30 3 1.7 case", 20}, // the index truncated
    {"10 20 30 3 3 case", 0},    // no such value
    {"10 20 30 3 -1 case", 0},
    {"5 10 20 2 1 case +", 15}, // only n values are taken
    {"'a' 'b' 2 0 case 'b' ==", 1},
    {"'a' 'b' 2 7 case '' ==", 1},
    {"10 20 1 if{ 2 } els{ 2 } 0 case", 20}, // the count the same on both paths
    {"4 d +", 8},
    {"1 2 r -", 1},
    {"1 2 p", 1},
    {"1 2 c", 0},
    {"1 2 p p b", 1}, // b gives back what p took last
    {"1 2 quit 3", 2},
};

TEST(CalculatorLanguage, OperatorTable) {
  for (size_t i = 0; i < std::size(OperatorCases); ++i) {
    const OperatorCase &c = OperatorCases[i];
    VariableTable vars;
    Calculator calc(vars);
    double result = -999;
    ASSERT_TRUE(calc.execute(c.code, &result)) << "case " << i << ": " << c.code;
    EXPECT_NEAR(result, c.result, 1e-12) << "case " << i << ": " << c.code;
  }
}

TEST(CalculatorLanguage, OperatorTableCasesCoverEveryOperator) {
  std::set<std::string_view> used;
  for (const auto &c : OperatorCases) {
    std::string_view code = c.code;
    for (size_t at = 0; at < code.size();) {
      const size_t end = std::min(code.find(' ', at), code.size());
      used.insert(code.substr(at, end - at));
      at = end + 1;
    }
  }
  for (const auto &row : rpn::operators())
    EXPECT_TRUE(used.contains(row.token)) << "no case for " << row.token;
}

TEST(CalculatorLanguage, RegistersLiveForOneCall) {
  VariableTable vars;
  Calculator calc(vars);
  double result = 0;
  ASSERT_TRUE(calc.execute("5 s0 l0 +", &result)); // s keeps the value
  EXPECT_EQ(result, 10);
  ASSERT_TRUE(calc.execute("5 sp49 7 l49 *", &result)); // sp pops it
  EXPECT_EQ(result, 35);
  ASSERT_TRUE(calc.execute("l0", &result)); // every call starts at 0
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(calc.execute("1 s50", &result));
  EXPECT_FALSE(calc.execute("l", &result));
}

TEST(CalculatorLanguage, BranchesAndLoops) {
  struct Case {
    const char *code;
    double result;
  } cases[] = {
      {"1 if{ 10 } els{ 20 }", 10},
      {"0 if{ 10 } els{ 20 }", 20},
      {"3 (>L:N, number) 1 if{ 2 (>L:N, number) }", 0},
      {"1 if{ 0 if{ 1 } els{ 2 } } els{ 3 }", 2},
      // a loop: count to 5 in s0
      {"0 sp0 :1 l0 ++ sp0 l0 5 < if{ g1 } l0", 5},
      {"1 if{ 7 quit } 8", 7},
  };
  for (const auto &c : cases) {
    VariableTable vars;
    Calculator calc(vars);
    double result = -1;
    ASSERT_TRUE(calc.execute(c.code, &result)) << c.code;
    EXPECT_EQ(result, c.result) << c.code;
  }
}

TEST(CalculatorLanguage, MalformedControlFailsBeforeRunning) {
  const char *bad[] = {
      "1 if{ 2",                       // unclosed
      "1 }",                           // nothing to close
      "els{ 1 }",                      // els without if
      "1 if{ 2 } els{ }  els{ 3 }",    // a second els
      "1 if{ 2 3 } els{ 4 }",          // paths meet with different stacks
      "1 if{ 2 }",                     // the same, without els{
      "1 if{ 'a' } els{ 4 }",          // a string on one path, a number on the other
      "g7",                            // no label 7
      ":1 :1",                         // a label twice
      ":1 1 g1",                       // the stack grows on every turn
      "'abc' 1 +",                     // a string where a number belongs
      "'abc (>L:X, number)",           // unclosed string
      "1 'a' ?",                       // the condition is a string
      "1 2 (L:X, number) 0 case",      // a count not written in the code
      "1 2 1 if{ 2 } els{ 1 } 0 case", // counts that differ by path
      "1 'a' 2 0 case",                // values of two kinds
      "1 2 5 0 case",                  // fewer values than the count
      "1 0 0 case",                    // nothing to choose from
      "1 2 2 'a' case",                // a string index
      "(>K:NO_SUCH_EVENT)",            // unknown event
      "(M:Wheel)",
      "(G:Var0)",
      "(G:Var10)", // no such mouse or gauge variable
  };
  for (const char *code : bad) {
    VariableTable vars;
    vars.setNamed("X", 3);
    Calculator calc(vars);
    int events = 0;
    calc.setKeyEventSink([&](uint32_t, double) { ++events; });
    double result = -999;
    EXPECT_FALSE(calc.execute(std::string("1 (>L:X, number) ") + code, &result)) << code;
    EXPECT_EQ(result, -999) << code;
    EXPECT_EQ(vars.named("X"), 3.0) << code << ": nothing ran";
    EXPECT_EQ(events, 0) << code;
  }
}

TEST(CalculatorLanguage, EndlessLoopStopsAndFails) {
  VariableTable vars;
  Calculator calc(vars);
  double result = -1;
  EXPECT_FALSE(calc.execute("1 (>L:X, number) :1 g1", &result));
  EXPECT_EQ(vars.named("X"), 1.0) << "what it wrote before the loop stays";
  EXPECT_TRUE(calc.execute("2 3 +", &result)) << "the next call runs";
}

TEST(CalculatorLanguage, KeyEventsCarryTheirArgument) {
  VariableTable vars;
  Calculator calc(vars);
  std::vector<std::pair<uint32_t, double>> sent;
  calc.setKeyEventSink(
      [&](uint32_t event, double argument) { sent.emplace_back(event, argument); });
  double result = 0;
  ASSERT_TRUE(calc.execute("(>K:COM_RADIO_WHOLE_INC)", &result));
  ASSERT_TRUE(calc.execute("4660 (>K:XPNDR_SET) 1", &result));
  EXPECT_EQ(result, 1) << "the argument is popped";
  ASSERT_TRUE(calc.execute("(>K:ADF_100_INC)", &result));
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], std::make_pair(*findKeyEvent("COM_RADIO_WHOLE_INC"), 0.0));
  EXPECT_EQ(sent[1], std::make_pair(*findKeyEvent("XPNDR_SET"), 4660.0));
  EXPECT_EQ(sent[2], std::make_pair(AdfHundredsUp, 0.0)) << "the module's number is kept";
}

TEST(CalculatorLanguage, MouseAndGaugeVariablesComeFromTheContext) {
  VariableTable vars;
  Calculator calc(vars);
  CalculatorContext context;
  context.mouseEvent = "WheelUp";
  context.mouseX = 12;
  context.mouseY = 30;
  double result = 0;
  const char *code = "(M:Event) 'WheelUp' scmp 0 == if{ (M:X) (M:Y) + } els{ -1 }";
  ASSERT_TRUE(calc.execute(code, &result, &context));
  EXPECT_EQ(result, 42);
  context.mouseEvent = "LeftSingle";
  ASSERT_TRUE(calc.execute(code, &result, &context));
  EXPECT_EQ(result, -1);

  ASSERT_TRUE(calc.execute("(G:Var1) 1 + (>G:Var1)", &result, &context));
  ASSERT_TRUE(calc.execute("(G:Var1) 1 + (>G:Var1)", &result, &context));
  EXPECT_EQ(context.gauge[0], 2);
  CalculatorContext other;
  ASSERT_TRUE(calc.execute("(G:Var1)", &result, &other));
  EXPECT_EQ(result, 0) << "each gauge has its own";
}

struct UnitCase {
  double written;
  const char *writeUnit, *readUnit;
  double read;
};

// What a named variable written in one unit reads in another.
double readBack(const UnitCase &c) {
  VariableTable vars;
  Calculator calc(vars);
  const std::string code =
      formatNumber(c.written) + " (>L:X, " + c.writeUnit + ") (L:X, " + c.readUnit + ")";
  double result = -999;
  EXPECT_TRUE(calc.execute(code, &result)) << code;
  return result;
}

// A named variable written in one unit and read in another converts when
// the two are of one kind; plain numbers and other kinds read as written.
TEST(CalculatorLanguage, NamedVariablesConvertBetweenUnits) {
  const UnitCase cases[] = {
      {1000, "feet", "meters", 304.8},
      {10, "knots", "km/h", 18.52},
      {180, "degrees", "radians", std::numbers::pi},
      {100, "celsius", "fahrenheit", 212},
      {32, "fahrenheit", "celsius", 0},
      {0, "kelvin", "celsius", -273.15},
      {1, "gallons", "liters", 3.785411784},
      {1, "inHg", "millibars", 33.86389},
      {1, "nmiles", "feet", 1852 / 0.3048},
      {1, "hours", "minutes", 60},
      {50, "percent", "percent over 100", 0.5},
      {1, "Feet", "METERS", 0.3048}, // names without case
      {5, "feet", "feet", 5},
      {5, "feet", "number", 5}, // a plain read
      {5, "number", "feet", 5}, // a plain write
      {5, "bool", "meters", 5},
      {5, "feet", "seconds", 5},    // another kind
      {5, "furlongs", "meters", 5}, // a unit the table does not list
  };
  for (const UnitCase &c : cases)
    EXPECT_NEAR(readBack(c), c.read, 1e-9 * std::max(1.0, std::fabs(c.read)))
        << c.writeUnit << " read as " << c.readUnit;
  // The last write decides: a plain number after feet is read as it is.
  VariableTable vars;
  Calculator calc(vars);
  double result = 0;
  ASSERT_TRUE(calc.execute("5 (>L:X, feet) 7 (>L:X, number) (L:X, meters)", &result));
  EXPECT_EQ(result, 7);
  vars.setNamed("Y", 3); // a scenario's or the module's write is plain
  ASSERT_TRUE(calc.execute("(L:Y, meters)", &result));
  EXPECT_EQ(result, 3);
}

// Where a conversion's numbers are exact, so is its result: each unit is a
// ratio of whole numbers, and a read is one ratio applied with one rounding
// (a degree Fahrenheit of 5/9 kelvin once gave 211.99999999999997 for
// 100 celsius, which !d! showed as 211).
TEST(CalculatorLanguage, UnitsConvertExactlyWhereTheNumbersAreExact) {
  const UnitCase cases[] = {
      {100, "celsius", "fahrenheit", 212},
      {0, "celsius", "fahrenheit", 32},
      {-40, "celsius", "fahrenheit", -40},
      {37.5, "celsius", "fahrenheit", 99.5},
      {212, "fahrenheit", "celsius", 100},
      {32, "fahrenheit", "celsius", 0},
      {273.15, "kelvin", "celsius", 0},
      {100, "celsius", "kelvin", 373.15},
      {491.67, "rankine", "fahrenheit", 32},
      {0, "fahrenheit", "rankine", 459.67},
      {1000, "feet", "meters", 304.8},
      {1, "miles", "feet", 5280},
      {36, "inches", "yards", 1},
      {1, "nmiles", "meters", 1852},
      {10, "knots", "km/h", 18.52},
      {60, "mph", "feet per second", 88},
      {1, "gallons", "cubic inches", 231},
      {4, "quarts", "gallons", 1},
      {1, "gallons", "liters", 3.785411784},
      {1, "cubic feet", "cubic inches", 1728},
      {1, "atm", "mbar", 1013.25},
      {1, "inHg", "hectopascals", 33.86389},
      {1, "pounds", "grams", 453.59237},
      {90, "degrees", "grads", 100},
      {180, "degrees", "radians", std::numbers::pi},
      {60, "rpm", "degrees per second", 360},
      {1.5, "hours", "minutes", 90},
      {2.5, "megahertz", "kilohertz", 2500},
      {50, "percent", "percent over 100", 0.5},
  };
  for (const UnitCase &c : cases)
    EXPECT_EQ(readBack(c), c.read) << c.written << " " << c.writeUnit << " read as " << c.readUnit;
}

// A number near the largest double converts to the finite number it is
// in the other unit (1e308 fahrenheit was infinity in kelvin, as the
// multiplication by the ratio's numerator came first), and only one past
// the largest is infinite.
TEST(CalculatorLanguage, UnitsConvertTheLargestNumbersWithoutOverflow) {
  const UnitCase cases[] = {
      {1e308, "fahrenheit", "kelvin", 1e308 * (5.0 / 9)},
      {-1e308, "fahrenheit", "celsius", -1e308 * (5.0 / 9)},
      {1e308, "cubic inches", "cubic meters", 1e308 * 1.6387064e-5},
      {1e305, "psi", "inHg", 1e305 * (6894.757293168361 / 3386.389)},
      {1e308, "millimeters", "meters", 1e305},
      {1e308, "nmiles", "meters", std::numeric_limits<double>::infinity()},
      {-1e308, "celsius", "rankine", -std::numeric_limits<double>::infinity()},
  };
  for (const UnitCase &c : cases) {
    const double read = readBack(c);
    if (std::isinf(c.read))
      EXPECT_EQ(read, c.read) << c.writeUnit << " read as " << c.readUnit;
    else
      EXPECT_NEAR(read, c.read, 1e-12 * std::fabs(c.read))
          << c.writeUnit << " read as " << c.readUnit;
  }
}

TEST(CalculatorLanguage, StringResultsAndTheirLimit) {
  VariableTable vars;
  Calculator calc(vars);
  double result = -1;
  const char *text = nullptr;
  ASSERT_TRUE(calc.execute("'COM' '1' scat", &result, nullptr, &text));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "COM1");
  EXPECT_EQ(result, 0);
  // Doubling a string in a loop runs into the limit of made strings.
  EXPECT_FALSE(calc.execute("'abcdefgh' :1 d scat g1", &result));
}

} // namespace
} // namespace korvane
