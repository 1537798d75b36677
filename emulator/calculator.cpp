#include "emulator/calculator.h"

#include "emulator/number_text.h"

#include <array>
#include <cmath>
#include <cstring>

namespace korvane {

namespace {

using Op = Calculator::Op;

struct OperatorInfo {
  std::string_view token;
  Op op;
  int pops;
};

constexpr OperatorInfo Operators[] = {
    {"+", Op::Add, 2},  {"-", Op::Sub, 2},   {"*", Op::Mul, 2},  {"/", Op::Div, 2},
    {"%", Op::Mod, 2},  {"neg", Op::Neg, 1}, {"abs", Op::Abs, 1}, {"==", Op::Eq, 2},
    {"!=", Op::Ne, 2},  {"<", Op::Lt, 2},    {">", Op::Gt, 2},   {"<=", Op::Le, 2},
    {">=", Op::Ge, 2},  {"!", Op::Not, 1},   {"and", Op::And, 2}, {"&&", Op::And, 2},
    {"or", Op::Or, 2},  {"||", Op::Or, 2},   {"d", Op::Dup, 1},
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// "(L:NAME, unit)" and its kin, without the parentheses.
struct Reference {
  std::string_view kind; // "L:", ">L:" or "A:"
  std::string_view name, unit;
};

std::optional<Reference> splitReference(std::string_view inside) {
  inside = trimBlanks(inside);
  for (std::string_view kind : {">L:", "L:", "A:"}) {
    if (!inside.starts_with(kind))
      continue;
    const auto rest = inside.substr(kind.size());
    const auto comma = rest.find(',');
    if (comma == std::string_view::npos)
      return std::nullopt;
    Reference ref{kind, trimBlanks(rest.substr(0, comma)), trimBlanks(rest.substr(comma + 1))};
    if (ref.name.empty() || ref.unit.empty())
      return std::nullopt;
    return ref;
  }
  return std::nullopt;
}

double truth(bool b) { return b ? 1.0 : 0.0; }

} // namespace

std::optional<std::vector<Calculator::Step>> Calculator::parse(std::string_view code,
                                                                VariableTable &variables) {
  std::vector<Step> program;
  int depth = 0;
  size_t at = 0;
  while (at < code.size()) {
    if (isBlank(code[at])) {
      ++at;
      continue;
    }
    Step step{};
    int pops = 0, pushes = 1;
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
      if (ref->kind == "A:") {
        const auto index = findAVariable(ref->name, ref->unit);
        if (!index)
          return std::nullopt;
        step = {.op = Op::ReadA, .index = *index};
      } else if (ref->kind == "L:") {
        step = {.op = Op::ReadNamed, .index = variables.nameIndex(ref->name)};
      } else {
        step = {.op = Op::WriteNamed, .index = variables.nameIndex(ref->name)};
        pops = 1;
        pushes = 0;
      }
      at = close + 1;
    } else {
      size_t end = at;
      while (end < code.size() && !isBlank(code[end]))
        ++end;
      const auto token = code.substr(at, end - at);
      at = end;
      if (token.find_first_of("()") != std::string_view::npos)
        return std::nullopt;
      const OperatorInfo *info = nullptr;
      for (const auto &candidate : Operators)
        if (candidate.token == token)
          info = &candidate;
      if (info) {
        step = {.op = info->op};
        pops = info->pops;
        pushes = info->op == Op::Dup ? 2 : 1;
      } else if (const auto number = parseNumber(token);
                 number && std::isfinite(*number) && !token.starts_with("0x")) {
        step = {.op = Op::Push, .number = *number};
      } else {
        return std::nullopt;
      }
    }
    if (depth < pops)
      return std::nullopt; // stack underflow
    depth += pushes - pops;
    if (depth > MaxStack)
      return std::nullopt;
    program.push_back(step);
  }
  return program;
}

[[gnu::always_inline]] inline double Calculator::run(const std::vector<Step> &program) {
  // parse() has checked every depth, so no step leaves the array.
  std::array<double, MaxStack> stack;
  int top = 0; // number of values on the stack
  for (const Step &step : program) {
    double &a = stack[top >= 2 ? top - 2 : 0];
    const double b = top >= 1 ? stack[top - 1] : 0;
    switch (step.op) {
    case Op::Push: stack[top++] = step.number; break;
    case Op::ReadNamed: stack[top++] = variables_.named(step.index); break;
    case Op::WriteNamed: variables_.setNamed(step.index, stack[--top]); break;
    case Op::ReadA: stack[top++] = variables_.readA(step.index); break;
    case Op::Add: a = a + b; --top; break;
    case Op::Sub: a = a - b; --top; break;
    case Op::Mul: a = a * b; --top; break;
    case Op::Div: a = a / b; --top; break;
    case Op::Mod: a = std::fmod(a, b); --top; break;
    case Op::Eq: a = truth(a == b); --top; break;
    case Op::Ne: a = truth(a != b); --top; break;
    case Op::Lt: a = truth(a < b); --top; break;
    case Op::Gt: a = truth(a > b); --top; break;
    case Op::Le: a = truth(a <= b); --top; break;
    case Op::Ge: a = truth(a >= b); --top; break;
    case Op::And: a = truth(a != 0 && b != 0); --top; break;
    case Op::Or: a = truth(a != 0 || b != 0); --top; break;
    case Op::Neg: stack[top - 1] = -b; break;
    case Op::Abs: stack[top - 1] = std::fabs(b); break;
    case Op::Not: stack[top - 1] = truth(b == 0); break;
    case Op::Dup: stack[top++] = b; break;
    }
  }
  return top > 0 ? stack[top - 1] : 0.0;
}

Calculator::Entry &Calculator::entry(std::string_view code) {
  // Open addressing from a Fibonacci hash of the address, probing on.
  const auto home = [&] {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(code.data()) * 0x9E3779B97F4A7C15u) >>
                               (64 - RecentBits));
  };
  size_t slot = home();
  for (; recent_[slot].data; slot = (slot + 1) % recent_.size())
    if (recent_[slot].data == code.data() && *recent_[slot].text == code)
      return *recent_[slot].entry;

  auto it = cache_.find(code);
  if (it == cache_.end())
    it = cache_.emplace(std::string(code), Entry{}).first;
  if (2 * ++recentUsed_ > recent_.size()) { // keep probes short: start afresh
    recent_.fill({});
    recentUsed_ = 1;
    slot = home();
  }
  recent_[slot] = {code.data(), &it->first, &it->second, it->first.find('\0') == std::string::npos};
  return it->second;
}

[[gnu::always_inline]] inline bool Calculator::execute(Entry &e, std::string_view code,
                                                       double *result) {
  ++e.calls;
  if (!e.parsed) {
    e.program = parse(code, variables_);
    e.parsed = true;
  }
  if (!e.program)
    return false;
  *result = run(*e.program);
  return true;
}

bool Calculator::execute(std::string_view code, double *result) {
  return execute(entry(code), code, result);
}

bool Calculator::execute(const char *code, double *result) {
  const size_t home = static_cast<size_t>(
      (reinterpret_cast<uintptr_t>(code) * 0x9E3779B97F4A7C15u) >> (64 - RecentBits));
  for (size_t slot = home; recent_[slot].data; slot = (slot + 1) % recent_.size())
    if (recent_[slot].data == code && recent_[slot].terminated &&
        std::strcmp(recent_[slot].text->c_str(), code) == 0)
      return execute(*recent_[slot].entry, *recent_[slot].text, result);
  return execute(std::string_view(code), result);
}

void Calculator::countRefused(std::string_view code) { ++entry(code).calls; }

uint64_t Calculator::calls(std::string_view code) const {
  const auto it = cache_.find(code);
  return it == cache_.end() ? 0 : it->second.calls;
}

} // namespace korvane
