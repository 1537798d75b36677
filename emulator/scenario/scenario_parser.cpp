// The scenario commands as one table: a row per command with its name, the
// number of words it takes, its usage and the function that reads it. The
// usage in error messages, the "did you mean" for a misspelt command and the
// list scenarioCommandUsages() gives all come from the table. Words are split
// in scenario_words.cpp and their values read in scenario_values.cpp.
#include "emulator/cockpit/calculator_names.h"
#include "emulator/cockpit/calculator_parser.h"
#include "emulator/cockpit/key_events.h"
#include "emulator/cockpit/units.h"
#include "emulator/scenario/scenario.h"
#include "emulator/scenario/scenario_values.h"
#include "emulator/support/nearest_name.h"
#include "emulator/support/no_case.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

namespace korvane {

GaugeCatalog GaugeCatalog::of(const Module &module) {
  GaugeCatalog catalog;
  for (const auto &gauge : module.gauges()) {
    Gauge entry{gauge.name, {}};
    for (const auto &node : gauge.elements)
      entry.kinds.push_back(node.record->kind);
    catalog.gauges.push_back(std::move(entry));
  }
  return catalog;
}

const GaugeCatalog::Gauge *GaugeCatalog::find(std::string_view name) const {
  return findByName(gauges, name);
}

std::string InstanceRef::label() const {
  return ordinal == 1 ? gauge : gauge + "#" + std::to_string(ordinal);
}

std::string ParseErrors::report(std::string_view file) const {
  std::string text;
  for (const ParseError &error : list)
    text += std::string(file) + ":" + std::to_string(error.line) + ": " + error.text + "\n";
  if (total > list.size())
    text += std::string(file) + ": " + std::to_string(total - list.size()) + " more error" +
            (total - list.size() == 1 ? "" : "s") + " not shown\n";
  return text;
}

namespace {

// One line being read: its arguments (the words after the command) and the
// command's usage.
struct Line {
  ScenarioValues &values;
  Words args;
  std::string_view usage;

  Unexpected<LineError> usageError() const { return problem("usage: " + std::string(usage)); }
};

using Handler = Parsed<CommandBody> (*)(const Line &);

struct CommandRow {
  std::string_view name;
  size_t minArgs, maxArgs; // the words after the name
  std::string_view usage;
  Handler parse;
};

Parsed<CommandBody> place(const Line &l) {
  auto found = l.values.gauge(l.args[0]);
  if (!found)
    return Unexpected(found.error());
  l.values.placed((*found)->name);
  return command::Place{(*found)->name};
}

Parsed<CommandBody> service(const Line &l) {
  auto ref = l.values.instance(l.args[0]);
  if (!ref)
    return Unexpected(ref.error());
  auto number = l.values.int32(l.args[1]);
  if (!number)
    return Unexpected(number.error());
  return command::Service{*ref, *number};
}

Parsed<CommandBody> setVar(const Line &l) {
  auto info = l.values.hostVariable(l.args[0]);
  if (!info)
    return Unexpected(info.error());
  auto value = l.values.hostValue(**info, l.args[1]);
  if (!value)
    return Unexpected(value.error());
  return command::SetVar{(*info)->id, *value};
}

// "(A:NAME, unit)" as one word: the A: variable's name and unit, trimmed.
Parsed<std::pair<std::string, std::string>> aVariable(const Word &arg) {
  const std::string &ref = arg.text;
  const size_t comma = ref.find(',');
  if (arg.quoted || !ref.starts_with("(A:") || comma == std::string::npos)
    return problem("expected an A: variable such as (A:GPS WP DISTANCE, nmiles), got " +
                   quote(ref));
  const std::string_view inside = std::string_view(ref).substr(3, ref.size() - 4);
  const std::string_view varName = trimBlanks(inside.substr(0, comma - 3));
  const std::string_view unit = trimBlanks(inside.substr(comma - 3 + 1));
  if (!findAVariable(varName, unit))
    return problem(unknownAVariable(ref, varName, unit));
  return std::pair(std::string(varName), std::string(unit));
}

// "(A:NAME, unit) VALUE": avar and expect avar.
template <typename Command> Parsed<CommandBody> aVariableValue(const Line &l) {
  auto variable = aVariable(l.args[0]);
  if (!variable)
    return Unexpected(variable.error());
  // A failure's state follows the failure: set it with the failure line.
  const size_t index = *findAVariable(variable->first, variable->second);
  if (const int32_t key = aVariableInfos()[index].failureKey;
      key && std::is_same_v<Command, command::SetAVar>)
    return problem(l.args[0].text + " follows the host's failure " + std::to_string(key) +
                   ": set it with 'failure " + std::to_string(key) + " on' or 'off'");
  auto value = l.values.number(l.args[1]);
  if (!value)
    return Unexpected(value.error());
  return Command{variable->first, variable->second, *value};
}

Parsed<CommandBody> setLVar(const Line &l) {
  auto variable = l.values.name(l.args[0]);
  if (!variable)
    return Unexpected(variable.error());
  auto value = l.values.namedValue(*variable, l.args[1]);
  if (!value)
    return Unexpected(value.error());
  return command::SetLVar{*variable, *value};
}

Parsed<CommandBody> tick(const Line &l) {
  auto value = l.values.number(l.args[0]);
  if (!value)
    return Unexpected(value.error());
  return command::Tick{*value};
}

Parsed<CommandBody> cycle(const Line &l) {
  command::Cycle cycle;
  if (l.args.size() == 2)
    return l.usageError();
  if (!l.args.empty()) {
    auto count = l.values.integer(l.args[0], 0, MaxCycleCount);
    if (!count)
      return Unexpected(count.error());
    cycle.count = *count;
  }
  if (l.args.size() == 3) {
    if (l.args[1].text != "ticks")
      return l.usageError();
    auto step = l.values.number(l.args[2]);
    if (!step)
      return Unexpected(step.error());
    if (!std::isfinite(*step))
      return problem("the tick step must be a finite number, got " + quote(l.args[2].text));
    cycle.ticksPerCycle = *step;
  }
  return cycle;
}

Parsed<CommandBody> fail(const Line &l) {
  using What = command::Fail::What;
  const std::string &what = l.args[0].text;
  if (what == "calc")
    return l.args.size() == 1 ? command::Fail{What::Calculator, {}}
                              : command::Fail{What::CalculatorCode, l.args[1].text};
  if (l.args.size() == 1 && what == "lookup")
    return command::Fail{What::Lookup, {}};
  if (l.args.size() == 1 && what == "off")
    return command::Fail{What::Off, {}};
  return l.usageError();
}

template <typename Pointer> Parsed<CommandBody> pointer(const Line &l) {
  auto target = l.values.instanceOrWindow(l.args[0]);
  if (!target)
    return Unexpected(target.error());
  auto x = l.values.int32(l.args[1]);
  if (!x)
    return Unexpected(x.error());
  auto y = l.values.int32(l.args[2]);
  if (!y)
    return Unexpected(y.error());
  return Pointer{target->first, *x, *y, target->second};
}

// The kinds a click line names: left, right, middle, or any of the
// host's names (LeftDouble, RightRelease, ...).
constexpr std::string_view ClickKinds[] = {"left", "right", "middle"};

Parsed<CommandBody> click(const Line &l) {
  auto parsed = pointer<command::Click>(l);
  if (!parsed || l.args.size() < 4)
    return parsed;
  auto &c = std::get<command::Click>(*parsed);
  const Word &word = l.args[3];
  if (const auto kind = findMouseKind(word.text); kind && !word.quoted) {
    c.kind = *kind;
    return parsed;
  }
  std::vector<std::string_view> names(std::begin(ClickKinds), std::end(ClickKinds));
  for (const auto &k : mouseKindNames())
    names.push_back(k.name);
  auto kind = l.values.keyword(word, names);
  if (!kind)
    return Unexpected(kind.error());
  c.kind = *kind == "left"    ? MouseKind::LeftSingle
           : *kind == "right" ? MouseKind::RightSingle
                              : MouseKind::MiddleSingle;
  return parsed;
}

Parsed<CommandBody> wheel(const Line &l) {
  auto parsed = pointer<command::Click>(l);
  if (!parsed)
    return parsed;
  constexpr std::string_view Directions[] = {"up", "down"};
  auto direction = l.values.keyword(l.args[3], Directions);
  if (!direction)
    return Unexpected(direction.error());
  std::get<command::Click>(*parsed).kind =
      *direction == "up" ? MouseKind::WheelUp : MouseKind::WheelDown;
  return parsed;
}

Parsed<CommandBody> select(const Line &l) {
  auto id = l.values.int32(l.args[0]);
  if (!id)
    return Unexpected(id.error());
  return command::Select{*id};
}

Parsed<CommandBody> failure(const Line &l) {
  auto key = l.values.int32(l.args[0]);
  if (!key)
    return Unexpected(key.error());
  constexpr std::string_view States[] = {"on", "off"};
  auto state = l.values.keyword(l.args[1], States);
  if (!state)
    return Unexpected(state.error());
  return command::Failure{*key, *state == "on"};
}

Parsed<CommandBody> key(const Line &l) {
  if (l.args[0].quoted)
    return l.usageError();
  const auto event = findKeyEvent(l.args[0].text);
  if (!event) {
    return problem(unknownKeyEvent(l.args[0].text));
  }
  double argument = 0;
  if (l.args.size() > 1) {
    auto number = l.values.number(l.args[1]);
    if (!number)
      return Unexpected(number.error());
    argument = *number;
  }
  return command::Key{*event, l.args[0].text, argument};
}

Parsed<CommandBody> calc(const Line &l) {
  if (!l.args[0].quoted)
    return problem("the code goes in double quotes: calc \"1 (>L:SW_DME_ON, number)\"");
  // Checked on a table of its own: malformed code is an error here, and the
  // check creates no variable of the run's.
  VariableTable scratch;
  if (!rpn::parse(l.args[0].text, scratch))
    return problem("calculator code " + quote(l.args[0].text) +
                   " is malformed (docs/calculator.md: an unknown token, key event or A: "
                   "variable, a stack underflow, unbalanced braces)");
  return command::Calc{l.args[0].text};
}

// A snapshot's file lies inside the output folder: a file name, or a
// relative path of plain names separated by '/'; the problem, if not.
std::optional<std::string> snapshotFileProblem(std::string_view file) {
  const std::string refused = "snapshot file " + quote(file) + " ";
  if (file.starts_with('/'))
    return refused + "is an absolute path: name a file inside the output folder";
  size_t start = 0;
  while (true) {
    const size_t slash = std::min(file.find('/', start), file.size());
    const std::string_view part = file.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..")
      return refused + "leaves the output folder or has an empty part: use names separated by "
                       "single '/', without '.' or '..'";
    for (const char c : part)
      if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        return refused + "holds a character a file name cannot hold portably (\\, : or a "
                         "control character)";
    if (slash == file.size())
      return std::nullopt;
    start = slash + 1;
  }
}

Parsed<CommandBody> snapshot(const Line &l) {
  if (l.args[1].text.empty())
    return l.usageError();
  if (auto refused = snapshotFileProblem(l.args[1].text))
    return problem(std::move(*refused));
  auto target = l.values.instanceOrWindow(l.args[0]);
  if (!target)
    return Unexpected(target.error());
  return command::Snapshot{target->first, target->second, l.args[1].text};
}

Parsed<CommandBody> repeat(const Line &l) {
  auto count = l.values.integer(l.args[0], 0, MaxCycleCount);
  if (!count)
    return Unexpected(count.error());
  return command::Repeat{*count};
}

Parsed<CommandBody> end(const Line &) { return command::End{}; }

Parsed<CommandBody> expectLVar(const Line &l) {
  auto variable = l.values.name(l.args[0]);
  if (!variable)
    return Unexpected(variable.error());
  auto value = l.values.namedValue(*variable, l.args[1]);
  if (!value)
    return Unexpected(value.error());
  return command::ExpectNamed{*variable, *value};
}

Parsed<CommandBody> expectVar(const Line &l) {
  auto info = l.values.hostVariable(l.args[0]);
  if (!info)
    return Unexpected(info.error());
  auto value = l.values.hostValue(**info, l.args[1]);
  if (!value)
    return Unexpected(value.error());
  return command::ExpectVar{(*info)->id, *value};
}

Parsed<CommandBody> expectTooltip(const Line &l) {
  if (l.args[0].text == "none" && !l.args[0].quoted)
    return command::ExpectTooltip{0};
  auto id = l.values.integer(l.args[0], 1, UINT32_MAX);
  if (!id)
    return Unexpected(id.error());
  return command::ExpectTooltip{static_cast<uint32_t>(*id)};
}

Parsed<CommandBody> expectCalls(const Line &l) {
  auto count = l.values.integer(l.args[1], 0, int64_t{1} << 53);
  if (!count)
    return Unexpected(count.error());
  return command::ExpectCalls{l.args[0].text, static_cast<uint64_t>(*count)};
}

Parsed<CommandBody> expectRegistrations(const Line &l) {
  auto variable = l.values.name(l.args[0]);
  if (!variable)
    return Unexpected(variable.error());
  auto count = l.values.integer(l.args[1], 0, INT32_MAX);
  if (!count)
    return Unexpected(count.error());
  return command::ExpectRegistrations{*variable, *count};
}

Parsed<CommandBody> expectElement(const Line &l) {
  auto ref = l.values.instance(l.args[0]);
  if (!ref)
    return Unexpected(ref.error());
  auto n = l.values.element(*ref, l.args[1]);
  if (!n)
    return Unexpected(n.error());
  constexpr std::string_view Fields[] = {"value", "hidden", "text"};
  auto field = l.values.keyword(l.args[2], Fields);
  if (!field)
    return Unexpected(field.error());
  const Word &expected = l.args[3];
  if (*field == "value") {
    auto value = l.values.number(expected);
    if (!value)
      return Unexpected(value.error());
    return command::ExpectValue{*ref, *n, *value};
  }
  if (*field == "hidden") {
    if (expected.quoted || (expected.text != "0" && expected.text != "1"))
      return problem("expected 0 or 1 after hidden, got " + quote(expected.text));
    return command::ExpectHidden{*ref, *n, expected.text == "1"};
  }
  const int32_t kind = l.values.elementKind(*ref, *n);
  if (kind != ElementString)
    return problem(ref->gauge + " element " + l.args[1].text + " is " +
                   (kind == ElementIcon ? "an " : "a ") + elementKindName(kind) + ", not a string");
  if (!expected.quoted)
    return problem("expected text in double quotes, got " + quote(expected.text));
  return command::ExpectText{*ref, *n, expected.text};
}

// The forms of expect other than an element's, named by their first word.
constexpr CommandRow ExpectForms[] = {
    {"lvar", 2, 2, "expect lvar NAME VALUE", expectLVar},
    {"var", 2, 2, "expect var ID VALUE", expectVar},
    {"avar", 2, 2, "expect avar (A:NAME, UNIT) VALUE", aVariableValue<command::ExpectAVar>},
    {"tooltip", 1, 1, "expect tooltip ID|none", expectTooltip},
    {"calls", 2, 2, "expect calls CODE COUNT", expectCalls},
    {"registrations", 2, 2, "expect registrations NAME COUNT", expectRegistrations},
};
constexpr CommandRow ExpectElement = {"", 4, 4, "expect GAUGE ELEMENT value|hidden|text EXPECTED",
                                      expectElement};

const CommandRow *find(std::span<const CommandRow> rows, const Word &word) {
  if (!word.quoted)
    for (const CommandRow &row : rows)
      if (row.name == word.text)
        return &row;
  return nullptr;
}

Parsed<CommandBody> parseWith(const CommandRow &row, ScenarioValues &values, Words args) {
  const Line line{values, args, row.usage};
  if (args.size() < row.minArgs || args.size() > row.maxArgs)
    return line.usageError();
  return row.parse(line);
}

Parsed<CommandBody> expect(const Line &l) {
  const CommandRow *form = find(ExpectForms, l.args[0]);
  return form ? parseWith(*form, l.values, l.args.subspan(1))
              : parseWith(ExpectElement, l.values, l.args);
}

// clang-format off
constexpr CommandRow Commands[] = {
//   name        args  usage                                         read by
    {"place",    1, 1, "place GAUGE",                                place},
    {"service",  2, 2, "service GAUGE NUMBER",                       service},
    {"var",      2, 2, "var ID VALUE",                               setVar},
    {"avar",     2, 2, "avar (A:NAME, UNIT) VALUE",                  aVariableValue<command::SetAVar>},
    {"lvar",     2, 2, "lvar NAME VALUE",                            setLVar},
    {"tick",     1, 1, "tick VALUE",                                 tick},
    {"cycle",    0, 3, "cycle [COUNT [ticks STEP]]",                 cycle},
    {"fail",     1, 2, "fail calc [CODE] | fail lookup | fail off",  fail},
    {"click",    3, 4, "click GAUGE X Y [left|right|middle|KIND]",   click},
    {"wheel",    4, 4, "wheel GAUGE X Y up|down",                    wheel},
    {"hover",    3, 3, "hover GAUGE X Y",                            pointer<command::Hover>},
    {"select",   1, 1, "select ID",                                  select},
    {"failure",  2, 2, "failure KEY on|off",                         failure},
    {"key",      1, 2, "key EVENT [ARGUMENT]",                       key},
    {"calc",     1, 1, "calc \"CODE\"",                               calc},
    {"snapshot", 2, 2, "snapshot WINDOW|GAUGE FILE",                 snapshot},
    {"repeat",   1, 1, "repeat COUNT",                               repeat},
    {"end",      0, 0, "end",                                        end},
    {"expect",   2, 4, "expect GAUGE ELEMENT value|hidden|text EXPECTED, or expect "
                       "lvar|var|tooltip|calls|registrations ...",   expect},
};
// clang-format on

Parsed<CommandBody> parseCommand(ScenarioValues &values, Words words) {
  if (const CommandRow *row = find(Commands, words[0]))
    return parseWith(*row, values, words.subspan(1));
  if (words[0].quoted)
    return problem("commands take no quotes: " + quote(words[0].text));
  std::vector<std::string_view> names;
  for (const CommandRow &row : Commands)
    names.push_back(row.name);
  return problem("unknown command " + quote(words[0].text) + choiceHint(words[0].text, names));
}

// Collects a file's errors, keeping the first MaxParseErrors.
class ErrorList {
public:
  void add(int line, std::string text) {
    ++errors_.total;
    if (errors_.list.size() < MaxParseErrors)
      errors_.list.push_back({line, std::move(text)});
  }
  bool empty() const { return errors_.total == 0; }
  ParseErrors take() {
    std::stable_sort(errors_.list.begin(), errors_.list.end(),
                     [](const ParseError &a, const ParseError &b) { return a.line < b.line; });
    return std::move(errors_);
  }

private:
  ParseErrors errors_;
};

// A repeat not yet ended: the line it is on and its index in the command
// list, or no index when the repeat line itself was in error (its end then
// closes it without a second complaint).
struct OpenRepeat {
  int line;
  std::optional<size_t> index;
};

} // namespace

std::vector<std::string_view> scenarioCommandUsages() {
  std::vector<std::string_view> usages;
  for (const CommandRow &row : Commands)
    if (row.parse != expect)
      usages.push_back(row.usage);
  usages.push_back(ExpectElement.usage);
  for (const CommandRow &form : ExpectForms)
    usages.push_back(form.usage);
  return usages;
}

namespace {

// What bounds a run: the cycles it runs and the commands it carries out,
// repeats multiplied out. A run past either is refused at the line of the
// outermost repeat that takes it there (or its own line), before it runs.
void checkRunBounds(const std::vector<Command> &commands, ErrorList &errors) {
  const auto saturated = [](double n) { return std::min(n, 1e30); };
  double cycles = 0, steps = 0;
  std::vector<double> rounds = {1}; // of the repeats around each command, multiplied
  std::vector<int> lines;           // of the open repeats
  for (const Command &c : commands) {
    const int line = lines.empty() ? c.line : lines.front();
    steps = saturated(steps + rounds.back());
    if (const auto *repeat = std::get_if<command::Repeat>(&c.body)) {
      rounds.push_back(saturated(rounds.back() * static_cast<double>(repeat->count)));
      lines.push_back(c.line);
    } else if (std::holds_alternative<command::End>(c.body)) {
      rounds.pop_back();
      lines.pop_back();
    } else if (const auto *cycle = std::get_if<command::Cycle>(&c.body)) {
      cycles = saturated(cycles + rounds.back() * static_cast<double>(cycle->count));
    }
    if (cycles > static_cast<double>(MaxRunCycles)) {
      errors.add(line, "the run would take more than " + std::to_string(MaxRunCycles) +
                           " cycles, the most a run may: make the counts smaller");
      return;
    }
    if (steps > static_cast<double>(MaxRunSteps)) {
      errors.add(line, "the run would carry out more than " + std::to_string(MaxRunSteps) +
                           " commands, repeats counted, the most a run may: make the counts "
                           "smaller");
      return;
    }
  }
}

} // namespace

std::string scenarioComment(std::string_view text) {
  std::string out;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    out += "# ";
    out += text.substr(start, end - start);
    out += '\n';
    start = end + 1;
  }
  return out;
}

Expected<std::vector<Command>, ParseErrors>
parseScenario(std::string_view text, const GaugeCatalog &catalog, const PanelContext &panel) {
  std::vector<Command> commands;
  std::map<std::string, int, std::less<>> placed;
  for (const std::string &gauge : panel.placed)
    ++placed[gauge];
  ScenarioValues values(catalog, placed, panel);
  ErrorList errors;
  std::vector<OpenRepeat> open;
  int lineNumber = 0;
  size_t at = 0;
  while (at < text.size()) {
    ++lineNumber;
    size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string_view::npos)
      lineEnd = text.size();
    std::string_view line = text.substr(at, lineEnd - at);
    at = lineEnd + 1;
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    auto words = splitWords(line);
    if (!words) {
      errors.add(lineNumber, words.error());
      continue;
    }
    if (words->empty())
      continue;
    auto body = parseCommand(values, *words);
    if (!body) {
      errors.add(lineNumber, body.error().text);
      const Word &name = words->front();
      if (name.text == "repeat" && !name.quoted)
        open.push_back({lineNumber, std::nullopt});
      else if (name.text == "end" && !name.quoted && !open.empty())
        open.pop_back();
      continue;
    }
    // Instances are counted as the file is read, so a place line cannot run
    // a number of times the count does not know.
    if (!open.empty() && std::holds_alternative<command::Place>(*body)) {
      errors.add(lineNumber, "place cannot be repeated: put it before the repeat of line " +
                                 std::to_string(open.back().line));
      continue;
    }
    if (auto *closing = std::get_if<command::End>(&*body)) {
      if (open.empty()) {
        errors.add(lineNumber, "end without repeat");
        continue;
      }
      const OpenRepeat opened = open.back();
      open.pop_back();
      if (!opened.index)
        continue;
      closing->repeat = *opened.index;
      std::get<command::Repeat>(commands[*opened.index].body).end = commands.size();
    } else if (std::holds_alternative<command::Repeat>(*body)) {
      open.push_back({lineNumber, commands.size()});
    }
    commands.push_back(Command{lineNumber, std::move(*body)});
  }
  for (const OpenRepeat &unclosed : open)
    if (unclosed.index)
      errors.add(unclosed.line, "repeat without end");
  if (errors.empty())
    checkRunBounds(commands, errors);
  if (!errors.empty())
    return Unexpected(errors.take());
  return commands;
}

} // namespace korvane
