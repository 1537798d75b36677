#include "emulator/cockpit/calculator_parser.h"

#include "emulator/cockpit/key_events.h"
#include "emulator/cockpit/units.h"
#include "emulator/support/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace korvane::rpn {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// "s12" -> 12 for prefix "s"; registers run from 0 to 49.
std::optional<size_t> numberAfter(std::string_view token, std::string_view prefix, size_t limit) {
  if (!token.starts_with(prefix) || token.size() == prefix.size() ||
      token.size() > prefix.size() + 4)
    return std::nullopt;
  size_t n = 0;
  for (char c : token.substr(prefix.size())) {
    if (c < '0' || c > '9')
      return std::nullopt;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n < limit ? std::optional(n) : std::nullopt;
}

std::optional<size_t> gaugeVariable(std::string_view name) {
  // Var1 .. Var9, by the host's names.
  if (name.size() != 4 || !name.starts_with("Var") || name[3] < '1' || name[3] > '9')
    return std::nullopt;
  return static_cast<size_t>(name[3] - '1');
}

// The stack at one step, as parse works it out: its depth, which slots
// (bit i for slot i from the bottom) hold strings, and which hold a whole
// number written in the code (as the count of a case), or -1. Two paths
// that meet must agree on depth and strings; a literal they disagree on
// is no longer known.
struct Shape {
  int depth = 0;
  uint64_t texts = 0;
  std::array<int8_t, MaxStack> literals;
  bool sameStack(const Shape &other) const { return depth == other.depth && texts == other.texts; }
  bool textAt(int slot) const { return (texts >> slot) & 1u; }
  int literalAt(int slot) const { return literals[static_cast<size_t>(slot)]; }
};
static_assert(MaxStack <= 64, "one bit per stack slot");

uint64_t below(int depth) { return depth >= 64 ? ~uint64_t{0} : (uint64_t{1} << depth) - 1; }

// A push onto a full stack gives a depth past MaxStack, which the caller
// refuses; only slots within the stack have a bit.
Shape pushed(Shape s, bool text, int literal = -1) {
  if (s.depth < MaxStack) {
    if (text)
      s.texts |= uint64_t{1} << s.depth;
    s.literals[static_cast<size_t>(s.depth)] = static_cast<int8_t>(literal);
  }
  ++s.depth;
  return s;
}

// A whole number that can count the values of a case, else -1.
int literalOf(double number) {
  return number >= 0 && number <= MaxStack && number == std::trunc(number)
             ? static_cast<int>(number)
             : -1;
}

Shape popped(Shape s, int count) {
  s.depth -= count;
  s.texts &= below(s.depth);
  return s;
}

// The shape after the step, or nothing when the step cannot run on this
// stack. May turn a comparison of two strings into a string comparison.
std::optional<Shape> effect(Step &step, Shape s) {
  const int top = s.depth - 1;
  switch (step.op) {
  case Op::Push:
    return pushed(s, false, literalOf(step.number));
  case Op::PushText:
    return pushed(s, true);
  case Op::ReadNamed:
  case Op::ReadNamedIn:
  case Op::ReadA:
  case Op::ReadGauge:
  case Op::MouseX:
  case Op::MouseY:
    return pushed(s, false);
  case Op::MouseEvent:
    return pushed(s, true);
  case Op::WriteNamed:
  case Op::WriteNamedIn:
  case Op::WriteGauge:
  case Op::WriteA:
  case Op::SendKey:
    if (s.depth < 1 || s.textAt(top))
      return std::nullopt;
    return popped(s, 1);
  case Op::SendKeyNoArgument:
    return s;
  case Op::Eq:
  case Op::Ne:
  case Op::TextEq:
  case Op::TextNe:
    if (s.depth < 2 || s.textAt(top) != s.textAt(top - 1))
      return std::nullopt;
    if (s.textAt(top))
      step.op = step.op == Op::Eq || step.op == Op::TextEq ? Op::TextEq : Op::TextNe;
    return pushed(popped(s, 2), false);
  case Op::Select:
    if (s.depth < 3 || s.textAt(top) || s.textAt(top - 1) != s.textAt(top - 2))
      return std::nullopt;
    return popped(s, 2);
  case Op::Case: {
    // v(n-1) ... v0 n i case: the count a literal, the values of one kind.
    if (s.depth < 2 || s.textAt(top) || s.textAt(top - 1))
      return std::nullopt;
    const int count = s.literalAt(top - 1);
    if (count < 1 || s.depth < count + 2)
      return std::nullopt;
    const bool text = s.textAt(top - 2);
    for (int i = 0; i < count; ++i)
      if (s.textAt(top - 2 - i) != text)
        return std::nullopt;
    step.index = static_cast<size_t>(count);
    step.length = text ? 1 : 0;
    return pushed(popped(s, count + 2), text);
  }
  case Op::Dup:
    if (s.depth < 1)
      return std::nullopt;
    return pushed(s, s.textAt(top), s.literalAt(top));
  case Op::Swap: {
    if (s.depth < 2)
      return std::nullopt;
    const bool a = s.textAt(top - 1), b = s.textAt(top);
    const int la = s.literalAt(top - 1), lb = s.literalAt(top);
    return pushed(pushed(popped(s, 2), b, lb), a, la);
  }
  case Op::Pop:
    if (s.depth < 1 || s.textAt(top))
      return std::nullopt; // b gives back a number
    return popped(s, 1);
  case Op::Clear:
    return Shape{};
  case Op::Back:
    return pushed(s, false);
  case Op::Store:
  case Op::StorePop:
    if (s.depth < 1 || s.textAt(top))
      return std::nullopt;
    return step.op == Op::Store ? s : popped(s, 1);
  case Op::Load:
    return pushed(s, false);
  case Op::JumpIfZero:
    if (s.depth < 1 || s.textAt(top))
      return std::nullopt;
    return popped(s, 1);
  case Op::Jump:
  case Op::Stop:
    return s;
  default:
    break;
  }
  // A row of the table: operands of one kind, one result.
  const OperatorInfo *info = operatorOf(step.op);
  if (!info || s.depth < info->pops)
    return std::nullopt;
  const bool wantText = info->kind == Kind::Texts;
  for (int i = 0; i < info->pops; ++i)
    if (s.textAt(top - i) != wantText)
      return std::nullopt;
  s = popped(s, info->pops);
  return info->result == Result::None ? s : pushed(s, info->result == Result::Text);
}

Form formOf(const std::vector<Step> &steps) {
  if (!std::ranges::all_of(steps, [](const Step &step) { return isNumberStep(step.op); }))
    return Form::General;
  if (steps.size() == 1 && steps[0].op == Op::ReadNamed)
    return Form::ReadNamed;
  if (steps.size() == 1 && steps[0].op == Op::ReadA)
    return Form::ReadA;
  if (steps.size() == 2 && steps[0].op == Op::Push && steps[1].op == Op::WriteNamed)
    return Form::WriteNamedValue;
  return Form::Numbers;
}

} // namespace

std::optional<Reference> splitReference(std::string_view inside) {
  inside = trimBlanks(inside);
  for (std::string_view kind : {">L:", "L:", "A:", ">A:", ">K:", "M:", "G:", ">G:"}) {
    if (!inside.starts_with(kind))
      continue;
    const auto rest = inside.substr(kind.size());
    const auto comma = rest.find(',');
    Reference ref{kind, trimBlanks(rest.substr(0, comma)),
                  comma == std::string_view::npos ? std::string_view{}
                                                  : trimBlanks(rest.substr(comma + 1))};
    const bool needsUnit = kind == ">L:" || kind == "L:" || kind == "A:" || kind == ">A:";
    if (ref.name.empty() || (needsUnit && ref.unit.empty()) ||
        (comma != std::string_view::npos && ref.unit.empty()))
      return std::nullopt;
    return ref;
  }
  return std::nullopt;
}

std::optional<Program> parse(std::string_view code, VariableTable &variables) {
  Program program;
  struct Block {
    size_t branch; // the JumpIfZero of if{, or the Jump that ends if{ before els{
    bool isElse;
  };
  std::vector<Block> blocks;
  std::optional<size_t> closedIf; // the if{ that the last } closed, for els{
  std::map<size_t, size_t> labels;
  std::vector<std::pair<size_t, size_t>> gotos; // step, label
  // Named variables are created only once the code is known to be sound:
  // until then a step holds its name here.
  std::vector<std::pair<size_t, std::string_view>> names; // step, name
  auto &steps = program.steps;

  size_t at = 0;
  while (at < code.size()) {
    if (isBlank(code[at])) {
      ++at;
      continue;
    }
    std::optional<size_t> lastClosedIf = std::exchange(closedIf, std::nullopt);
    if (code[at] == '(') {
      const auto close = code.find(')', at);
      if (close == std::string_view::npos)
        return std::nullopt;
      const auto inside = code.substr(at + 1, close - at - 1);
      if (inside.find('(') != std::string_view::npos)
        return std::nullopt;
      const auto ref = splitReference(inside);
      if (!ref)
        return std::nullopt;
      Step step{};
      if (ref->kind == "A:") {
        const auto index = findAVariable(ref->name, ref->unit);
        if (!index)
          return std::nullopt;
        step = {.op = Op::ReadA, .index = *index};
      } else if (ref->kind == ">A:") {
        const auto index = findAVariable(ref->name, ref->unit);
        if (!index || !aVariableInfos()[*index].settable)
          return std::nullopt;
        step = {.op = Op::WriteA, .index = *index};
      } else if (ref->kind == "L:" || ref->kind == ">L:") {
        names.emplace_back(steps.size(), ref->name);
        const Unit unit = findUnit(ref->unit);
        const bool read = ref->kind == "L:";
        if (unit == PlainNumber)
          step = {.op = read ? Op::ReadNamed : Op::WriteNamed};
        else
          step = {.op = read ? Op::ReadNamedIn : Op::WriteNamedIn, .length = unit};
      } else if (ref->kind == ">K:") {
        const auto event = findKeyEvent(ref->name);
        if (!event)
          return std::nullopt;
        step = {.op = Op::SendKey, .index = *event};
      } else if (ref->kind == "M:") {
        if (ref->name == "Event")
          step = {.op = Op::MouseEvent};
        else if (ref->name == "X")
          step = {.op = Op::MouseX};
        else if (ref->name == "Y")
          step = {.op = Op::MouseY};
        else
          return std::nullopt;
      } else { // G: and >G:
        const auto index = gaugeVariable(ref->name);
        if (!index)
          return std::nullopt;
        step = {.op = ref->kind == "G:" ? Op::ReadGauge : Op::WriteGauge, .index = *index};
      }
      steps.push_back(step);
      at = close + 1;
      continue;
    }
    if (code[at] == '\'') {
      const auto close = code.find('\'', at + 1);
      if (close == std::string_view::npos)
        return std::nullopt;
      steps.push_back(
          {.op = Op::PushText, .index = program.texts.size(), .length = close - at - 1});
      program.texts.append(code.substr(at + 1, close - at - 1));
      at = close + 1;
      continue;
    }
    size_t end = at;
    while (end < code.size() && !isBlank(code[end]))
      ++end;
    const auto token = code.substr(at, end - at);
    at = end;
    if (token.find_first_of("()'") != std::string_view::npos)
      return std::nullopt;
    if (token == "if{") {
      blocks.push_back({steps.size(), false});
      steps.push_back({.op = Op::JumpIfZero});
    } else if (token == "els{") {
      if (!lastClosedIf)
        return std::nullopt; // els{ follows the } of an if{
      // The if{ now skips its body and this jump; its body ends by jumping
      // over the els{ body.
      steps[*lastClosedIf].index = steps.size() + 1;
      blocks.push_back({steps.size(), true});
      steps.push_back({.op = Op::Jump});
    } else if (token == "}") {
      if (blocks.empty())
        return std::nullopt;
      const Block block = blocks.back();
      blocks.pop_back();
      steps[block.branch].index = steps.size();
      if (!block.isElse)
        closedIf = block.branch;
    } else if (const auto label = numberAfter(token, ":", 10000)) {
      if (!labels.emplace(*label, steps.size()).second)
        return std::nullopt; // a label defined twice
    } else if (const auto target = numberAfter(token, "g", 10000)) {
      gotos.emplace_back(steps.size(), *target);
      steps.push_back({.op = Op::Jump});
    } else if (const auto storePop = numberAfter(token, "sp", Registers)) {
      steps.push_back({.op = Op::StorePop, .index = *storePop});
    } else if (const auto store = numberAfter(token, "s", Registers)) {
      steps.push_back({.op = Op::Store, .index = *store});
    } else if (const auto load = numberAfter(token, "l", Registers)) {
      steps.push_back({.op = Op::Load, .index = *load});
    } else if (const OperatorInfo *info = findOperator(token)) {
      steps.push_back({.op = info->op});
    } else if (const auto number = parseNumber(token);
               number && std::isfinite(*number) && !token.starts_with("0x")) {
      steps.push_back({.op = Op::Push, .number = *number});
    } else {
      return std::nullopt;
    }
  }
  if (!blocks.empty())
    return std::nullopt;
  for (const auto &[step, label] : gotos) {
    const auto it = labels.find(label);
    if (it == labels.end())
      return std::nullopt;
    steps[step].index = it->second;
  }

  // The stack's shape at every step, along every path: one shape per step,
  // or the code is malformed. A key event takes its argument when there is
  // a value to take.
  std::vector<std::optional<Shape>> shapes(steps.size() + 1);
  std::optional<bool> endsWithText;
  std::vector<size_t> work{0};
  shapes[0] = Shape{};
  const auto reach = [&](size_t pc, Shape s) {
    if (!shapes[pc]) {
      shapes[pc] = s;
      work.push_back(pc);
      return true;
    }
    Shape &known = *shapes[pc];
    if (!known.sameStack(s))
      return false;
    bool forgot = false; // a literal the paths disagree on: go on from here again
    for (int slot = 0; slot < s.depth; ++slot)
      if (known.literalAt(slot) != s.literalAt(slot) && known.literalAt(slot) != -1) {
        known.literals[static_cast<size_t>(slot)] = -1;
        forgot = true;
      }
    if (forgot)
      work.push_back(pc);
    return true;
  };
  while (!work.empty()) {
    const size_t pc = work.back();
    work.pop_back();
    const Shape s = *shapes[pc];
    if (pc == steps.size() || steps[pc].op == Op::Stop) {
      const bool text = s.depth > 0 && s.textAt(s.depth - 1);
      if (endsWithText && *endsWithText != text)
        return std::nullopt;
      endsWithText = text;
      continue;
    }
    Step &step = steps[pc];
    if (step.op == Op::SendKey && s.depth == 0)
      step.op = Op::SendKeyNoArgument;
    const auto next = effect(step, s);
    if (!next || next->depth > MaxStack)
      return std::nullopt;
    if (step.op == Op::Jump) {
      if (!reach(step.index, *next))
        return std::nullopt;
      continue;
    }
    if (!reach(pc + 1, *next) || (step.op == Op::JumpIfZero && !reach(step.index, *next)))
      return std::nullopt;
  }
  program.endsWithText = endsWithText.value_or(false);
  program.form = formOf(steps);
  for (const auto &[step, name] : names)
    steps[step].index = variables.nameIndex(name);
  return program;
}

} // namespace korvane::rpn
