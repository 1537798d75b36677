#include "emulator/cockpit/calculator_evaluator.h"

#include "emulator/cockpit/units.h"
#include "emulator/support/no_case.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace korvane::rpn {

namespace {

double truth(bool b) { return b ? 1.0 : 0.0; }

// Integers for the bit operators: truncated, 0 for NaN and values beyond
// the 64-bit range.
int64_t bits(double value) {
  if (!(value > -9.2233720368547758e18 && value < 9.2233720368547758e18))
    return 0;
  return static_cast<int64_t>(value);
}

double normalise(double value, double turn) {
  const double r = std::fmod(value, turn);
  return r < 0 ? r + turn : r;
}

// One step of numbers alone (isNumberStep()), for both loops. `top` is one
// past the top value; a binary operator leaves its result in place of its
// left operand.
[[gnu::always_inline]] inline void numberStep(const Step &step, double *&top,
                                              VariableTable &variables) {
  switch (step.op) {
  case Op::Push:
    *top++ = step.number;
    break;
  case Op::ReadNamed:
    *top++ = variables.named(step.index);
    break;
  case Op::WriteNamed:
    variables.setNamed(step.index, *--top);
    break;
  case Op::ReadNamedIn:
    *top++ = convertUnit(variables.named(step.index), variables.namedUnit(step.index),
                         static_cast<Unit>(step.length));
    break;
  case Op::WriteNamedIn:
    variables.setNamed(step.index, *--top, static_cast<Unit>(step.length));
    break;
  case Op::ReadA:
    *top++ = variables.readA(step.index);
    break;
  case Op::WriteA:
    variables.setA(step.index, *--top);
    break;
  case Op::Pi:
    *top++ = std::numbers::pi;
    break;
  case Op::Add:
    --top;
    top[-1] = top[-1] + top[0];
    break;
  case Op::Sub:
    --top;
    top[-1] = top[-1] - top[0];
    break;
  case Op::Mul:
    --top;
    top[-1] = top[-1] * top[0];
    break;
  case Op::Div:
    --top;
    top[-1] = top[-1] / top[0];
    break;
  case Op::Mod:
    --top;
    top[-1] = std::fmod(top[-1], top[0]);
    break;
  case Op::IntDiv:
    --top;
    top[-1] = std::trunc(top[-1] / top[0]);
    break;
  case Op::Min:
    --top;
    top[-1] = top[0] < top[-1] ? top[0] : top[-1];
    break;
  case Op::Max:
    --top;
    top[-1] = top[0] > top[-1] ? top[0] : top[-1];
    break;
  case Op::Pow:
    --top;
    top[-1] = std::pow(top[-1], top[0]);
    break;
  case Op::Log:
    --top;
    top[-1] = std::log(top[-1]) / std::log(top[0]);
    break;
  case Op::Atan2:
    --top;
    top[-1] = std::atan2(top[-1], top[0]);
    break;
  case Op::Neg:
    top[-1] = -top[-1];
    break;
  case Op::Inc:
    top[-1] += 1;
    break;
  case Op::Dec:
    top[-1] -= 1;
    break;
  case Op::Abs:
    top[-1] = std::fabs(top[-1]);
    break;
  case Op::Int:
    top[-1] = std::trunc(top[-1]);
    break;
  case Op::Floor:
    top[-1] = std::floor(top[-1]);
    break;
  case Op::Ceil:
    top[-1] = std::ceil(top[-1]);
    break;
  case Op::Near:
    top[-1] = std::round(top[-1]);
    break;
  case Op::Frac:
    top[-1] = top[-1] - std::trunc(top[-1]);
    break;
  case Op::Sqr:
    top[-1] = top[-1] * top[-1];
    break;
  case Op::Sqrt:
    top[-1] = std::sqrt(top[-1]);
    break;
  case Op::Exp:
    top[-1] = std::exp(top[-1]);
    break;
  case Op::Ln:
    top[-1] = std::log(top[-1]);
    break;
  case Op::Lg:
    top[-1] = std::log10(top[-1]);
    break;
  case Op::Sin:
    top[-1] = std::sin(top[-1]);
    break;
  case Op::Cos:
    top[-1] = std::cos(top[-1]);
    break;
  case Op::Tan:
    top[-1] = std::tan(top[-1]);
    break;
  case Op::Cot:
    top[-1] = 1 / std::tan(top[-1]);
    break;
  case Op::Asin:
    top[-1] = std::asin(top[-1]);
    break;
  case Op::Acos:
    top[-1] = std::acos(top[-1]);
    break;
  case Op::Atan:
    top[-1] = std::atan(top[-1]);
    break;
  case Op::DegToRad:
    top[-1] = top[-1] * (std::numbers::pi / 180);
    break;
  case Op::RadToDeg:
    top[-1] = top[-1] * (180 / std::numbers::pi);
    break;
  case Op::DegNorm:
    top[-1] = normalise(top[-1], 360);
    break;
  case Op::RadNorm:
    top[-1] = normalise(top[-1], 2 * std::numbers::pi);
    break;
  case Op::Eps: {
    const double size = std::fabs(top[-1]);
    top[-1] = std::nextafter(size, std::numeric_limits<double>::infinity()) - size;
    break;
  }
  case Op::Range:
    top -= 2;
    top[-1] = truth(top[0] <= top[-1] && top[-1] <= top[1]);
    break;
  case Op::Lt:
    --top;
    top[-1] = truth(top[-1] < top[0]);
    break;
  case Op::Gt:
    --top;
    top[-1] = truth(top[-1] > top[0]);
    break;
  case Op::Le:
    --top;
    top[-1] = truth(top[-1] <= top[0]);
    break;
  case Op::Ge:
    --top;
    top[-1] = truth(top[-1] >= top[0]);
    break;
  case Op::Not:
    top[-1] = truth(top[-1] == 0);
    break;
  case Op::And:
    --top;
    top[-1] = truth(top[-1] != 0 && top[0] != 0);
    break;
  case Op::Or:
    --top;
    top[-1] = truth(top[-1] != 0 || top[0] != 0);
    break;
  case Op::BitAnd:
    --top;
    top[-1] = static_cast<double>(bits(top[-1]) & bits(top[0]));
    break;
  case Op::BitOr:
    --top;
    top[-1] = static_cast<double>(bits(top[-1]) | bits(top[0]));
    break;
  case Op::BitXor:
    --top;
    top[-1] = static_cast<double>(bits(top[-1]) ^ bits(top[0]));
    break;
  case Op::BitNot:
    top[-1] = static_cast<double>(~bits(top[-1]));
    break;
  case Op::Shl:
    --top;
    top[-1] = static_cast<double>(
        static_cast<int64_t>(static_cast<uint64_t>(bits(top[-1])) << (bits(top[0]) & 63)));
    break;
  case Op::Shr:
    --top;
    top[-1] = static_cast<double>(bits(top[-1]) >> (bits(top[0]) & 63));
    break;
  default:
    break;
  }
}

} // namespace

double Evaluator::runSteps(const Program &program) {
  std::array<double, MaxStack> stack;
  double *top = stack.data();
  for (const Step &step : program.steps)
    numberStep(step, top, variables_);
  return top != stack.data() ? top[-1] : 0.0;
}

bool Evaluator::run(const Program &program, CalculatorContext &context, double *result,
                    const char **text) {
  // parse() has worked out every depth and which slots hold strings, so no
  // step leaves the arrays or reads a string where a number is. `top` is
  // one past the top value; a binary operator leaves its result in place
  // of its left operand.
  std::array<double, MaxStack> stack;
  // The strings' slots are left unset: parse() has made sure that no step
  // reads a slot that no string was put in. Setting them all would cost
  // more than most calls.
  union TextSlots {
    TextSlots() {}
    std::string_view slot[MaxStack];
  } texts;
  std::array<double, Registers> registers;
  double *const bottom = stack.data();
  double *top = bottom;
  const auto textOf = [&](const double *slot) -> std::string_view & {
    return texts.slot[static_cast<size_t>(slot - bottom)];
  };
  const auto make = [&](std::string_view a, std::string_view b) -> std::optional<std::string_view> {
    if (made_.size() + a.size() + b.size() > MaxTextBytes)
      return std::nullopt;
    const size_t start = made_.size();
    made_.append(a).append(b); // capacity reserved: earlier views stay valid
    return std::string_view(made_).substr(start);
  };
  bool registersCleared = false;
  double lastPopped = 0;
  int backJumps = 0;
  made_.clear();
  const std::string_view programTexts = program.texts;
  const Step *const steps = program.steps.data();
  const size_t count = program.steps.size();
  for (size_t pc = 0; pc < count; ++pc) {
    const Step &step = steps[pc];
    switch (step.op) {
    case Op::PushText:
      textOf(top++) = programTexts.substr(step.index, step.length);
      break;
    case Op::SendKey:
    case Op::SendKeyNoArgument: {
      const double argument = step.op == Op::SendKey ? *--top : 0.0;
      if (keyEventSink_)
        keyEventSink_(static_cast<uint32_t>(step.index), argument);
      break;
    }
    case Op::ReadGauge:
      *top++ = context.gauge[step.index];
      break;
    case Op::WriteGauge:
      context.gauge[step.index] = *--top;
      break;
    case Op::MouseEvent:
      textOf(top++) = context.mouseEvent;
      break;
    case Op::MouseX:
      *top++ = context.mouseX;
      break;
    case Op::MouseY:
      *top++ = context.mouseY;
      break;
    case Op::Eq:
      --top;
      top[-1] = truth(top[-1] == top[0]);
      break;
    case Op::Ne:
      --top;
      top[-1] = truth(top[-1] != top[0]);
      break;
    case Op::TextEq:
      --top;
      top[-1] = truth(textOf(top - 1) == textOf(top));
      break;
    case Op::TextNe:
      --top;
      top[-1] = truth(textOf(top - 1) != textOf(top));
      break;
    case Op::Scmp:
    case Op::Scmi: {
      --top;
      std::string_view a = textOf(top - 1), b = textOf(top);
      int order = 0;
      for (size_t i = 0; order == 0 && i < std::min(a.size(), b.size()); ++i) {
        const char fa = step.op == Op::Scmi ? lowerAscii(a[i]) : a[i];
        const char fb = step.op == Op::Scmi ? lowerAscii(b[i]) : b[i];
        const auto ca = static_cast<unsigned char>(fa), cb = static_cast<unsigned char>(fb);
        order = ca < cb ? -1 : ca > cb ? 1 : 0;
      }
      if (order == 0 && a.size() != b.size())
        order = a.size() < b.size() ? -1 : 1;
      top[-1] = order;
      break;
    }
    case Op::Sstr: {
      --top;
      const auto found = textOf(top - 1).find(textOf(top));
      top[-1] = found == std::string_view::npos ? -1.0 : static_cast<double>(found);
      break;
    }
    case Op::Scat: {
      --top;
      const auto joined = make(textOf(top - 1), textOf(top));
      if (!joined)
        return false;
      textOf(top - 1) = *joined;
      break;
    }
    case Op::Lower:
    case Op::Upper: {
      const auto copy = make(textOf(top - 1), {});
      if (!copy)
        return false;
      char *first = made_.data() + (copy->data() - made_.data());
      for (char *c = first; c != first + copy->size(); ++c)
        if (step.op == Op::Lower && *c >= 'A' && *c <= 'Z')
          *c = static_cast<char>(*c + 32);
        else if (step.op == Op::Upper && *c >= 'a' && *c <= 'z')
          *c = static_cast<char>(*c - 32);
      textOf(top - 1) = *copy;
      break;
    }
    case Op::Ord: {
      const std::string_view t = textOf(top - 1);
      top[-1] = t.empty() ? 0.0 : static_cast<unsigned char>(t[0]);
      break;
    }
    case Op::Schr: {
      --top;
      const std::string_view symbol = textOf(top);
      const auto found =
          symbol.empty() ? std::string_view::npos : textOf(top - 1).find(symbol.front());
      top[-1] = found == std::string_view::npos ? -1.0 : static_cast<double>(found);
      break;
    }
    case Op::Chr: {
      const char c = static_cast<char>(bits(top[-1]) & 0xFF);
      const auto one = make(std::string_view(&c, c ? 1 : 0), {});
      if (!one)
        return false;
      textOf(top - 1) = *one;
      break;
    }
    case Op::Select:
      top -= 2;
      if (top[1] != 0) {
        top[-1] = top[0];
        textOf(top - 1) = textOf(top);
      }
      break;
    case Op::Case: {
      // parse() has made index the count and length 1 for strings.
      const size_t values = step.index;
      const double at = std::trunc(top[-1]);
      top -= values + 2; // the first value
      const bool inRange = at >= 0 && at < static_cast<double>(values);
      const size_t chosen = inRange ? values - 1 - static_cast<size_t>(at) : 0;
      if (step.length)
        textOf(top) = inRange ? textOf(top + chosen) : std::string_view{};
      else
        *top = inRange ? top[chosen] : 0.0;
      ++top;
      break;
    }
    case Op::Dup:
      *top = top[-1];
      textOf(top) = textOf(top - 1);
      ++top;
      break;
    case Op::Swap:
      std::swap(top[-1], top[-2]);
      std::swap(textOf(top - 1), textOf(top - 2));
      break;
    case Op::Pop:
      lastPopped = *--top;
      break;
    case Op::Clear:
      top = bottom;
      break;
    case Op::Back:
      *top++ = lastPopped;
      break;
    case Op::Store:
    case Op::StorePop:
    case Op::Load:
      if (!registersCleared) { // only code that uses registers pays for them
        registers.fill(0);
        registersCleared = true;
      }
      if (step.op == Op::Load)
        *top++ = registers[step.index];
      else
        registers[step.index] = step.op == Op::Store ? top[-1] : *--top;
      break;
    case Op::JumpIfZero:
      if (*--top == 0)
        pc = step.index - 1;
      break;
    case Op::Jump:
      if (step.index <= pc && ++backJumps > MaxBackJumps)
        return false;
      pc = step.index - 1; // the loop's ++pc lands on the target
      break;
    case Op::Stop:
      pc = count;
      break;
    default: // the steps of numbers alone
      numberStep(step, top, variables_);
      break;
    }
  }
  if (program.endsWithText) {
    textResult_.assign(textOf(top - 1));
    *result = 0;
    if (text)
      *text = textResult_.c_str();
  } else {
    *result = top != bottom ? top[-1] : 0.0;
  }
  return true;
}

} // namespace korvane::rpn
