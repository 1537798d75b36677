// The calculator-code evaluator: results of well-formed code, refusal of
// malformed code without side effects, one parse per code text, call counts.
#include "emulator/cockpit/calculator.h"
#include "emulator/support/read_only_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace korvane {
namespace {

struct CalcCase {
  const char *code;
  bool ok;
  double result; // when ok
};

const CalcCase Cases[] = {
    {"12", true, 12},
    {"-3.5", true, -3.5},
    {"1e3", true, 1000},
    {".5", true, 0.5},
    {"", true, 0},
    {"1 2 +", true, 3},
    {"7 2 -", true, 5},
    {"3 4 *", true, 12},
    {"7 2 /", true, 3.5},
    {"7 2 %", true, 1},
    {"-7 2 %", true, -1},
    {"5 neg", true, -5},
    {"-5 abs", true, 5},
    {"2 2 ==", true, 1},
    {"2 3 ==", true, 0},
    {"2 3 !=", true, 1},
    {"2 3 <", true, 1},
    {"2 3 >", true, 0},
    {"3 3 <=", true, 1},
    {"2 3 >=", true, 0},
    {"0 !", true, 1},
    {"4 !", true, 0},
    {"1 0 and", true, 0},
    {"1 2 &&", true, 1},
    {"0 0 or", true, 0},
    {"0 3 ||", true, 1},
    {"4 d *", true, 16},
    {"1 2 3", true, 3}, // the top of the stack
    {"  1   2\t+ ", true, 3},
    {"1 (>L:X, number)", true, 0}, // empty after a write
    {"(L:NEVER_WRITTEN, number)", true, 0},
    {"(A:GPS GROUND SPEED,  knots)", true, 0},
    {"( A:GPS GROUND SPEED , knots )", true, 0}, // blanks inside are trimmed
    {"(A:GPS GROUND SPEED, feet)", false, 0},     // unknown unit
    {"(A:NO SUCH THING, knots)", false, 0},
    {"+", false, 0},                  // underflow
    {"1 +", false, 0},
    {"(>L:X, number)", false, 0},     // a write with nothing to write
    {"(L:X, number", false, 0},       // unbalanced
    {"L:X, number)", false, 0},
    {"((L:X, number))", false, 0},
    {"(L:X)", false, 0},              // no unit
    {"(L:, number)", false, 0},       // no name
    {"(Z:X, number)", false, 0},
    {"1 2 swap", false, 0},           // unknown token
    {"nan", false, 0},
    {"inf", false, 0},
    {"0x10", false, 0},
    {"1 2 +3", false, 0},
};

TEST(Calculator, EvaluatesCodeTable) {
  for (size_t i = 0; i < std::size(Cases); ++i) {
    const CalcCase &c = Cases[i];
    VariableTable vars;
    Calculator calc(vars);
    double result = -999;
    const bool ok = calc.execute(c.code, &result);
    EXPECT_EQ(ok, c.ok) << "case " << i << ": " << c.code;
    if (c.ok)
      EXPECT_EQ(result, c.result) << "case " << i << ": " << c.code;
    else
      EXPECT_EQ(result, -999) << "case " << i << ": a failed call leaves the result alone";
  }
}

TEST(Calculator, DivisionByZeroFollowsIeee) {
  VariableTable vars;
  Calculator calc(vars);
  double result = 0;
  ASSERT_TRUE(calc.execute("1 0 /", &result));
  EXPECT_TRUE(std::isinf(result));
  ASSERT_TRUE(calc.execute("0 0 /", &result));
  EXPECT_TRUE(std::isnan(result));
}

TEST(Calculator, WritesAndReadsNamedVariables) {
  VariableTable vars;
  Calculator calc(vars);
  double result = 0;
  ASSERT_TRUE(calc.execute("1 (>L:SW_ADF_ON, number)", &result));
  EXPECT_EQ(vars.named("SW_ADF_ON"), 1.0);
  ASSERT_TRUE(calc.execute("(L:SW_ADF_ON, number) 2 +", &result));
  EXPECT_EQ(result, 3);
  // Name and unit are trimmed; the unit is not converted.
  ASSERT_TRUE(calc.execute("( L:SW_ADF_ON ,  bool )", &result));
  EXPECT_EQ(result, 1);
  // Reading a variable creates it at 0.
  ASSERT_TRUE(calc.execute("(L:FRESH, number)", &result));
  EXPECT_EQ(vars.named("FRESH"), 0.0);
}

TEST(Calculator, ReadsAVariablesByTrimmedNameAndUnit) {
  VariableTable vars;
  ASSERT_TRUE(vars.setA("GPS GROUND SPEED", "knots", 120));
  Calculator calc(vars);
  double result = 0;
  ASSERT_TRUE(calc.execute("(A:GPS GROUND SPEED,  knots)", &result));
  EXPECT_EQ(result, 120);
  ASSERT_TRUE(calc.execute("(A:  GPS GROUND SPEED  ,knots  )", &result));
  EXPECT_EQ(result, 120);
}

// Only the A: variables a host lets code set take a write; a write to any
// other is malformed code that does nothing.
TEST(Calculator, WritesOnlySettableAVariables) {
  VariableTable vars;
  Calculator calc(vars);
  double result = 0;
  ASSERT_TRUE(calc.execute("0 (>A:TRANSPONDER STATE, enum)", &result));
  EXPECT_EQ(vars.a(*findAVariable("TRANSPONDER STATE", "enum")), 0);
  ASSERT_TRUE(calc.execute("(L:X, number) 4 + (>A: TRANSPONDER STATE , enum) 1", &result));
  EXPECT_EQ(vars.a(*findAVariable("TRANSPONDER STATE", "enum")), 4);
  for (const char *code : {"1 (>A:TRANSPONDER IDENT, bool)", "1 (>A:TRANSPONDER STATE, bool)",
                           "(>A:TRANSPONDER STATE, enum)", "'on' (>A:TRANSPONDER STATE, enum)",
                           "1 (>A:NO SUCH THING, enum)"})
    EXPECT_FALSE(calc.execute(code, &result)) << code;
  EXPECT_EQ(vars.a(*findAVariable("TRANSPONDER IDENT", "bool")), 0);
  EXPECT_EQ(vars.a(*findAVariable("TRANSPONDER STATE", "enum")), 4);
}

// A frequency's A: name reads and sets the host variable the gauges show,
// and the time the tick count.
TEST(Calculator, FrequencyNamesAreTheHostVariables) {
  VariableTable vars;
  Calculator calc(vars);
  double result = 0;
  ASSERT_TRUE(vars.set(23, 0x2150));
  ASSERT_TRUE(calc.execute("(A:COM ACTIVE FREQUENCY:1, Frequency BCD16)", &result));
  EXPECT_EQ(result, 0x2150);
  ASSERT_TRUE(calc.execute("(A:ADF STANDBY FREQUENCY:1, Frequency ADF BCD32)", &result));
  EXPECT_EQ(result, 0x200);
  vars.setA(*findAVariable("COM ACTIVE FREQUENCY:2", "Frequency BCD16"), 0x2485);
  EXPECT_EQ(*vars.value(870), 0x2485);
  vars.setA(*findAVariable("COM ACTIVE FREQUENCY:2", "Frequency BCD16"), 0.5); // no BCD word
  EXPECT_EQ(*vars.value(870), 0x2485);
  // The time is the tick count in seconds, however the tick was set.
  ASSERT_TRUE(vars.set(TickCountVariable, 90));
  ASSERT_TRUE(calc.execute("(A:ABSOLUTE TIME, seconds)", &result));
  EXPECT_EQ(result, 5);
  vars.setA(*findAVariable("ABSOLUTE TIME", "seconds"), 10);
  EXPECT_EQ(*vars.value(TickCountVariable), 180);
}

// A module's reads and writes of one variable run directly, other code of
// numbers alone through a short loop, the rest step by step: each form
// reads, writes and marks A: variables read alike.
TEST(Calculator, EveryFormOfCodeReadsAndWritesAlike) {
  struct Case {
    const char *code;
    double result;
    double named;  // N afterwards
    bool readsA;   // GPS GROUND SPEED marked read
  } cases[] = {
      {"(L:N, number)", 5, 5, false},
      {"(L:N, number) 0 +", 5, 5, false},
      {"1 if{ (L:N, number) } els{ 0 }", 5, 5, false},
      {"7 (>L:N, number)", 0, 7, false},
      {"3 4 + (>L:N, number)", 0, 7, false},
      {"1 if{ 7 (>L:N, number) }", 0, 7, false},
      {"(A:GPS GROUND SPEED, knots)", 120, 5, true},
      {"(A:GPS GROUND SPEED, knots) 2 /", 60, 5, true},
      {"'a' 'a' == if{ (A:GPS GROUND SPEED, knots) } els{ 0 }", 120, 5, true},
  };
  for (const auto &c : cases) {
    VariableTable vars;
    ASSERT_TRUE(vars.setA("GPS GROUND SPEED", "knots", 120));
    vars.setNamed("N", 5);
    Calculator calc(vars);
    for (int call = 0; call < 2; ++call) { // parsed, then kept
      double result = -1;
      ASSERT_TRUE(calc.execute(static_cast<const char *>(c.code), &result)) << c.code;
      EXPECT_EQ(result, c.result) << c.code;
      EXPECT_EQ(vars.named("N"), c.named) << c.code;
    }
    EXPECT_EQ(vars.aVariableRead(*findAVariable("GPS GROUND SPEED", "knots")), c.readsA) << c.code;
  }
}

TEST(Calculator, MalformedCodeHasNoSideEffects) {
  VariableTable vars;
  vars.setNamed("A", 5);
  Calculator calc(vars);
  double result = 0;
  // The first write would succeed, but the second underflows: nothing runs.
  EXPECT_FALSE(calc.execute("1 (>L:A, number) (>L:A, number)", &result));
  EXPECT_EQ(vars.named("A"), 5.0);
}

// Refused code creates none of the variables it names, wherever the fault
// stands: before, after or between the references.
TEST(Calculator, MalformedCodeCreatesNoVariables) {
  const char *refused[] = {
      "(L:NEW_READ, number) (>L:NEW_WRITE, number) +",
      "1 (>L:NEW_WRITE, number) (>L:NEW_WRITE, number)",
      "(L:NEW_READ, number) 1 if{ 2 }",
      "no_such_token (L:NEW_READ, number)",
      "(L:NEW_READ, number) 'text' +",
      "(L:NEW_READ, number) g9",
  };
  for (const char *code : refused) {
    VariableTable vars;
    Calculator calc(vars);
    const size_t before = vars.namedCount();
    double result = 0;
    EXPECT_FALSE(calc.execute(code, &result)) << code;
    EXPECT_EQ(vars.namedCount(), before) << code;
    EXPECT_FALSE(vars.findName("NEW_READ")) << code;
    EXPECT_FALSE(vars.findName("NEW_WRITE")) << code;
  }
}

TEST(Calculator, CountsCallsPerCodeTextAndParsesOnce) {
  VariableTable vars;
  Calculator calc(vars);
  double result = 0;
  for (int i = 0; i < 3; ++i)
    calc.execute("(L:X, number)", &result);
  calc.execute("(L:X,number)", &result); // a different text
  calc.countRefused("(L:X, number)");
  EXPECT_EQ(calc.calls("(L:X, number)"), 4u);
  EXPECT_EQ(calc.calls("(L:X,number)"), 1u);
  EXPECT_EQ(calc.calls("never"), 0u);
  // All of them at once, by text, as the preview's inspector lists them.
  const auto counts = calc.counts();
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0].code, "(L:X, number)");
  EXPECT_EQ(counts[0].calls, 4u);
  EXPECT_EQ(counts[1].code, "(L:X,number)");
  EXPECT_EQ(counts[1].calls, 1u);

  // A cached program keeps the variable it was parsed with.
  vars.setNamed("X", 42);
  ASSERT_TRUE(calc.execute("(L:X, number)", &result));
  EXPECT_EQ(result, 42);
}

TEST(Calculator, RefusedCallsDoNotParse) {
  VariableTable vars;
  Calculator calc(vars);
  calc.countRefused("(L:ONLY_REFUSED, number)");
  EXPECT_FALSE(vars.findName("ONLY_REFUSED"));
  double result = 0;
  // Refusal first does not leave the text marked malformed.
  EXPECT_TRUE(calc.execute("(L:ONLY_REFUSED, number)", &result));
}

// Calls find their program by the text's address; a text in writable memory
// can change in place between calls and must then run as the new text.
TEST(Calculator, ATextChangedInPlaceRunsAsTheNewText) {
  VariableTable vars;
  vars.setNamed("A", 1);
  vars.setNamed("B", 2);
  Calculator calc(vars);
  static char code[32] = "(L:A, number)"; // writable, at one address throughout
  double result = 0;
  for (const char *text : {"(L:A, number)", "(L:B, number)", "(L:A, number) 3 +", "(L:B, number)"}) {
    std::strcpy(code, text);
    for (int call = 0; call < 2; ++call) { // the second call is found by address
      ASSERT_TRUE(calc.execute(static_cast<const char *>(code), &result)) << text;
      EXPECT_EQ(result, text == std::string_view("(L:A, number) 3 +") ? 4 : text[3] - 'A' + 1)
          << text;
    }
  }
  EXPECT_EQ(calc.calls("(L:A, number)"), 2u);
  EXPECT_EQ(calc.calls("(L:B, number)"), 4u);
}

// Only a loaded image's constant data is read-only: literals are; writable
// statics, the stack and the heap are not, nor a range that runs off the
// end of what the question covers.
TEST(ReadOnlyMemory, OnlyConstantImageDataIsReadOnly) {
  static const char literal[] = "(L:SW_COM1_ON, bool)";
  static char writableStatic[] = "(L:SW_COM1_ON, bool)";
  char onStack[] = "(L:SW_COM1_ON, bool)";
  const auto onHeap = std::make_unique<char[]>(32);
  EXPECT_TRUE(isInReadOnlyImage(literal, sizeof literal));
  EXPECT_TRUE(isInReadOnlyImage("(L:SW_NAV2_ON, bool)", 21));
  EXPECT_FALSE(isInReadOnlyImage(writableStatic, sizeof writableStatic));
  EXPECT_FALSE(isInReadOnlyImage(onStack, sizeof onStack));
  EXPECT_FALSE(isInReadOnlyImage(onHeap.get(), 32));
  EXPECT_FALSE(isInReadOnlyImage(nullptr, 1));
  EXPECT_FALSE(isInReadOnlyImage(literal, SIZE_MAX));
}

TEST(Calculator, StackDepthIsBounded) {
  const auto repeated = [](const char *token, int times) {
    std::string code;
    for (int i = 0; i < times; ++i)
      code.append(token).append(" ");
    return code;
  };
  const int full = Calculator::MaxStack;
  struct Case {
    std::string code;
    bool ok;
  } cases[] = {
      {repeated("1", full), true},
      {repeated("1", full) + "1", false},
      {repeated("1", full) + "'a'", false}, // a string one past the top
      {repeated("'a'", full), true},
      {repeated("'a'", full) + "'b'", false},
      {repeated("1", full - 1) + "'a' d", false}, // a copy one past the top
      {repeated("1", full) + "(M:Event)", false},
  };
  for (const auto &c : cases) {
    VariableTable vars;
    Calculator calc(vars);
    double result = 0;
    EXPECT_EQ(calc.execute(c.code, &result), c.ok) << c.code;
  }
}

} // namespace
} // namespace korvane
