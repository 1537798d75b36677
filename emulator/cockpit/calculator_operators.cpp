#include "emulator/cockpit/calculator_operators.h"

#include <algorithm>
#include <iterator>

namespace korvane::rpn {

namespace {

// Every operator of the language, one row each. The host's documentation
// names most of them; where it leaves the order of operands or a result
// open, docs/calculator.md says what the emulator chose.
constexpr OperatorInfo Operators[] = {
    // token  op            pops  operands        result
    {"+", Op::Add, 2, Kind::Numbers, Result::Number},
    {"-", Op::Sub, 2, Kind::Numbers, Result::Number},
    {"*", Op::Mul, 2, Kind::Numbers, Result::Number},
    {"/", Op::Div, 2, Kind::Numbers, Result::Number},
    {"%", Op::Mod, 2, Kind::Numbers, Result::Number},
    {"div", Op::IntDiv, 2, Kind::Numbers, Result::Number},
    {"min", Op::Min, 2, Kind::Numbers, Result::Number},
    {"max", Op::Max, 2, Kind::Numbers, Result::Number},
    {"pow", Op::Pow, 2, Kind::Numbers, Result::Number},
    {"log", Op::Log, 2, Kind::Numbers, Result::Number},
    {"atg2", Op::Atan2, 2, Kind::Numbers, Result::Number},
    {"neg", Op::Neg, 1, Kind::Numbers, Result::Number},
    {"/-/", Op::Neg, 1, Kind::Numbers, Result::Number},
    {"++", Op::Inc, 1, Kind::Numbers, Result::Number},
    {"--", Op::Dec, 1, Kind::Numbers, Result::Number},
    {"abs", Op::Abs, 1, Kind::Numbers, Result::Number},
    {"int", Op::Int, 1, Kind::Numbers, Result::Number},
    {"flr", Op::Floor, 1, Kind::Numbers, Result::Number},
    {"ceil", Op::Ceil, 1, Kind::Numbers, Result::Number},
    {"near", Op::Near, 1, Kind::Numbers, Result::Number},
    {"frac", Op::Frac, 1, Kind::Numbers, Result::Number},
    {"sqr", Op::Sqr, 1, Kind::Numbers, Result::Number},
    {"sqrt", Op::Sqrt, 1, Kind::Numbers, Result::Number},
    {"exp", Op::Exp, 1, Kind::Numbers, Result::Number},
    {"ln", Op::Ln, 1, Kind::Numbers, Result::Number},
    {"lg", Op::Lg, 1, Kind::Numbers, Result::Number},
    {"sin", Op::Sin, 1, Kind::Numbers, Result::Number},
    {"cos", Op::Cos, 1, Kind::Numbers, Result::Number},
    {"tg", Op::Tan, 1, Kind::Numbers, Result::Number},
    {"ctg", Op::Cot, 1, Kind::Numbers, Result::Number},
    {"asin", Op::Asin, 1, Kind::Numbers, Result::Number},
    {"acos", Op::Acos, 1, Kind::Numbers, Result::Number},
    {"atg", Op::Atan, 1, Kind::Numbers, Result::Number},
    {"dgrd", Op::DegToRad, 1, Kind::Numbers, Result::Number},
    {"rddg", Op::RadToDeg, 1, Kind::Numbers, Result::Number},
    {"dnor", Op::DegNorm, 1, Kind::Numbers, Result::Number},
    {"d360", Op::DegNorm, 1, Kind::Numbers, Result::Number},
    {"rnor", Op::RadNorm, 1, Kind::Numbers, Result::Number},
    {"eps", Op::Eps, 1, Kind::Numbers, Result::Number},
    {"rng", Op::Range, 3, Kind::Numbers, Result::Number},
    {"pi", Op::Pi, 0, Kind::Numbers, Result::Number},
    {"==", Op::Eq, 2, Kind::Special, Result::Number}, // numbers, or two strings
    {"eq", Op::Eq, 2, Kind::Special, Result::Number},
    {"!=", Op::Ne, 2, Kind::Special, Result::Number},
    {"ne", Op::Ne, 2, Kind::Special, Result::Number},
    {"<", Op::Lt, 2, Kind::Numbers, Result::Number},
    {"lt", Op::Lt, 2, Kind::Numbers, Result::Number},
    {">", Op::Gt, 2, Kind::Numbers, Result::Number},
    {"gt", Op::Gt, 2, Kind::Numbers, Result::Number},
    {"<=", Op::Le, 2, Kind::Numbers, Result::Number},
    {"le", Op::Le, 2, Kind::Numbers, Result::Number},
    {">=", Op::Ge, 2, Kind::Numbers, Result::Number},
    {"ge", Op::Ge, 2, Kind::Numbers, Result::Number},
    {"!", Op::Not, 1, Kind::Numbers, Result::Number},
    {"not", Op::Not, 1, Kind::Numbers, Result::Number},
    {"&&", Op::And, 2, Kind::Numbers, Result::Number},
    {"and", Op::And, 2, Kind::Numbers, Result::Number},
    {"||", Op::Or, 2, Kind::Numbers, Result::Number},
    {"or", Op::Or, 2, Kind::Numbers, Result::Number},
    {"&", Op::BitAnd, 2, Kind::Numbers, Result::Number},
    {"|", Op::BitOr, 2, Kind::Numbers, Result::Number},
    {"^", Op::BitXor, 2, Kind::Numbers, Result::Number},
    {"~", Op::BitNot, 1, Kind::Numbers, Result::Number},
    {"<<", Op::Shl, 2, Kind::Numbers, Result::Number},
    {">>", Op::Shr, 2, Kind::Numbers, Result::Number},
    {"scat", Op::Scat, 2, Kind::Texts, Result::Text},
    {"scmp", Op::Scmp, 2, Kind::Texts, Result::Number},
    {"scmi", Op::Scmi, 2, Kind::Texts, Result::Number},
    {"sstr", Op::Sstr, 2, Kind::Texts, Result::Number},
    {"lc", Op::Lower, 1, Kind::Texts, Result::Text},
    {"uc", Op::Upper, 1, Kind::Texts, Result::Text},
    {"ord", Op::Ord, 1, Kind::Texts, Result::Number},
    {"chr", Op::Chr, 1, Kind::Numbers, Result::Text},
    {"schr", Op::Schr, 2, Kind::Texts, Result::Number},
    {"?", Op::Select, 3, Kind::Special, Result::None}, // a b c ?: b when c, else a
    {"case", Op::Case, 2, Kind::Special, Result::None}, // v... n i case: the i-th value from the top
    {"d", Op::Dup, 1, Kind::Special, Result::None},
    {"r", Op::Swap, 2, Kind::Special, Result::None},
    {"p", Op::Pop, 1, Kind::Special, Result::None},
    {"c", Op::Clear, 0, Kind::Special, Result::None},
    {"b", Op::Back, 0, Kind::Special, Result::Number},
    {"quit", Op::Stop, 0, Kind::Special, Result::None},
};

} // namespace

std::span<const OperatorInfo> operators() { return Operators; }

const OperatorInfo *findOperator(std::string_view token) {
  const auto it = std::ranges::find(Operators, token, &OperatorInfo::token);
  return it == std::end(Operators) ? nullptr : &*it;
}

const OperatorInfo *operatorOf(Op op) {
  const auto it = std::ranges::find(Operators, op, &OperatorInfo::op);
  return it == std::end(Operators) ? nullptr : &*it;
}

bool isNumberStep(Op op) {
  switch (op) {
  case Op::Push:
  case Op::ReadNamed:
  case Op::WriteNamed:
  case Op::ReadNamedIn:
  case Op::WriteNamedIn:
  case Op::ReadA:
  case Op::WriteA:
    return true;
  default:
    break;
  }
  const OperatorInfo *info = operatorOf(op);
  return info && info->kind == Kind::Numbers && info->result == Result::Number;
}

} // namespace korvane::rpn
