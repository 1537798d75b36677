// The calculator's operators: the Op each step of a program runs, and the
// table of the operators that code names by token, with the operands each
// takes and the result it leaves. calculator_parser.cpp reads code into
// steps and checks them against the table, calculator_evaluator.cpp runs
// them; docs/calculator.md lists every operator with an example.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace korvane::rpn {

constexpr int MaxStack = 64;
constexpr int Registers = 50;
constexpr int MaxBackJumps = 10000;
constexpr size_t MaxTextBytes = 4096;

enum class Op : uint8_t {
  // values and variables
  Push,
  PushText,
  ReadNamed,
  WriteNamed,
  ReadNamedIn, // in a unit: length holds it
  WriteNamedIn,
  ReadA,
  WriteA, // a settable A: variable
  SendKey,
  SendKeyNoArgument,
  ReadGauge,
  WriteGauge,
  MouseEvent,
  MouseX,
  MouseY,
  Pi,
  // numbers
  Add,
  Sub,
  Mul,
  Div,
  Mod,
  IntDiv,
  Min,
  Max,
  Pow,
  Log,
  Atan2,
  Neg,
  Inc,
  Dec,
  Abs,
  Int,
  Floor,
  Ceil,
  Near,
  Frac,
  Sqr,
  Sqrt,
  Exp,
  Ln,
  Lg,
  Sin,
  Cos,
  Tan,
  Cot,
  Asin,
  Acos,
  Atan,
  DegToRad,
  RadToDeg,
  DegNorm,
  RadNorm,
  Eps,
  Range,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  Not,
  And,
  Or,
  BitAnd,
  BitOr,
  BitXor,
  BitNot,
  Shl,
  Shr,
  // strings
  TextEq,
  TextNe,
  Scat,
  Scmp,
  Scmi,
  Sstr,
  Lower,
  Upper,
  Chr,
  Schr,
  Ord,
  // stack, registers, control
  Select,
  Case,
  Dup,
  Swap,
  Pop,
  Clear,
  Back,
  Store,
  StorePop,
  Load,
  Jump,
  JumpIfZero,
  Stop,
};

// How an operator uses the stack. Numbers and Texts operators take `pops`
// operands of that kind and leave one value of `result` kind (or none);
// the parser works out the rest (Special) one by one.
enum class Kind : uint8_t { Numbers, Texts, Special };
enum class Result : uint8_t { Number, Text, None };

struct OperatorInfo {
  std::string_view token;
  Op op;
  int8_t pops;
  Kind kind;
  Result result;
};

std::span<const OperatorInfo> operators();
// The row of a token, or nullptr.
const OperatorInfo *findOperator(std::string_view token);
// The first row that runs op, or nullptr for the steps no token names
// (pushes, variables, registers, jumps).
const OperatorInfo *operatorOf(Op op);
// Whether the step takes and leaves numbers alone and needs nothing but the
// variables: pushes, named and A: variables, and the table's operators from
// numbers to a number. A program of these alone runs through the
// evaluator's short loop.
bool isNumberStep(Op op);

} // namespace korvane::rpn
