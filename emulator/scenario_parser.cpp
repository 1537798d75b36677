#include "emulator/host_variables.h"
#include "emulator/number_text.h"
#include "emulator/scenario.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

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
  for (const auto &gauge : gauges)
    if (gauge.name == name)
      return &gauge;
  return nullptr;
}

std::string InstanceRef::label() const {
  return ordinal == 1 ? gauge : gauge + "#" + std::to_string(ordinal);
}

namespace {

struct Word {
  std::string text; // quoted text without quotes and escapes; others as written
  bool quoted = false;
};

// A problem on the current line; the line number is added by the caller.
struct LineError {
  std::string text;
};

template <typename T> using Parsed = Expected<T, LineError>;

Unexpected<LineError> problem(std::string text) { return Unexpected(LineError{std::move(text)}); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

Parsed<std::vector<Word>> splitWords(std::string_view line) {
  std::vector<Word> words;
  size_t at = 0;
  while (true) {
    while (at < line.size() && isBlank(line[at]))
      ++at;
    if (at == line.size() || line[at] == '#')
      break;
    Word word;
    if (line[at] == '"') {
      word.quoted = true;
      ++at;
      while (true) {
        if (at == line.size())
          return problem("unterminated text: a closing \" is missing");
        const char c = line[at++];
        if (c == '"')
          break;
        if (c == '\\') {
          if (at == line.size() || (line[at] != '"' && line[at] != '\\'))
            return problem("unknown escape in text: only \\\" and \\\\ are known");
          word.text += line[at++];
        } else {
          word.text += c;
        }
      }
      if (at < line.size() && !isBlank(line[at]))
        return problem("text in quotes must be followed by a blank");
    } else if (line[at] == '(') {
      const size_t close = line.find(')', at);
      if (close == std::string_view::npos)
        return problem("unclosed parenthesis: a closing ) is missing");
      word.text = line.substr(at, close + 1 - at);
      at = close + 1;
    } else {
      const size_t start = at;
      while (at < line.size() && !isBlank(line[at]))
        ++at;
      word.text = line.substr(start, at - start);
    }
    words.push_back(std::move(word));
  }
  return words;
}

class LineParser {
public:
  LineParser(const GaugeCatalog &catalog, std::map<std::string, int, std::less<>> &placed,
             const PanelContext &panel)
      : catalog_(catalog), placed_(placed), panel_(panel) {}

  Parsed<CommandBody> parse(const std::vector<Word> &words);

private:
  using Words = std::vector<Word>;

  Parsed<double> number(const Word &word) const {
    if (!word.quoted)
      if (const auto value = parseNumber(word.text))
        return *value;
    return problem("bad number '" + word.text + "'");
  }

  Parsed<int64_t> integer(const Word &word, int64_t min, int64_t max) const {
    const auto value = number(word);
    if (!value)
      return Unexpected(value.error());
    if (const auto exact = exactInteger(*value, min, max))
      return *exact;
    return problem("expected an integer from " + std::to_string(min) + " to " +
                   std::to_string(max) + ", got '" + word.text + "'");
  }

  Parsed<int32_t> int32(const Word &word) const {
    const auto value = integer(word, INT32_MIN, INT32_MAX);
    if (!value)
      return Unexpected(value.error());
    return static_cast<int32_t>(*value);
  }

  Parsed<const GaugeCatalog::Gauge *> gauge(const Word &word) const {
    if (const auto *found = catalog_.find(word.text); found && !word.quoted)
      return found;
    return problem("unknown gauge '" + word.text + "'");
  }

  Parsed<InstanceRef> instance(const Word &word) const {
    InstanceRef ref{word.text, 1};
    const size_t hash = word.text.find('#');
    if (hash != std::string::npos) {
      ref.gauge = word.text.substr(0, hash);
      const auto ordinal = parseNumber(std::string_view(word.text).substr(hash + 1));
      const auto exact = ordinal ? exactInteger(*ordinal, 1, 1000000) : std::nullopt;
      if (!exact)
        return problem("bad instance '" + word.text + "': expected GAUGE or GAUGE#N with N from 1");
      ref.ordinal = static_cast<int>(*exact);
    }
    if (!catalog_.find(ref.gauge) || word.quoted)
      return problem("unknown gauge '" + ref.gauge + "'");
    const auto it = placed_.find(ref.gauge);
    const int count = it == placed_.end() ? 0 : it->second;
    if (ref.ordinal > count)
      return problem(ref.label() + " has not been placed (" + std::to_string(count) +
                     (count == 1 ? " instance" : " instances") + " of " + ref.gauge + " so far)");
    return ref;
  }

  Parsed<int> element(const InstanceRef &ref, const Word &word) const {
    const auto count = static_cast<int64_t>(catalog_.find(ref.gauge)->kinds.size());
    const auto value = number(word);
    if (!value)
      return Unexpected(value.error());
    const auto exact = exactInteger(*value, 1, count);
    if (!exact)
      return problem(ref.gauge + " has no element " + word.text + " (its elements are 1 to " +
                     std::to_string(count) + ")");
    return static_cast<int>(*exact);
  }

  Parsed<const HostVariableInfo *> hostVariable(const Word &word) const {
    const auto id = int32(word);
    if (!id)
      return Unexpected(id.error());
    if (const auto *info = findHostVariable(*id))
      return info;
    return problem("unknown host variable " + word.text + " (korvane-panel vars lists them)");
  }

  Parsed<double> hostValue(const HostVariableInfo &info, const Word &word) const {
    const auto value = number(word);
    if (!value)
      return Unexpected(value.error());
    if (auto complaint = checkHostValue(info, *value); !complaint.empty())
      return problem(std::move(complaint));
    return *value;
  }

  Parsed<std::string> name(const Word &word) const {
    if (word.quoted || word.text.starts_with('('))
      return problem("bad variable name '" + word.text + "'");
    return word.text;
  }

  Parsed<CommandBody> place(const Words &w);
  Parsed<CommandBody> cycle(const Words &w);
  Parsed<CommandBody> fail(const Words &w);
  Parsed<CommandBody> avar(const Words &w);
  Parsed<CommandBody> pointer(const Words &w, bool isClick);
  Parsed<CommandBody> expect(const Words &w);
  Parsed<CommandBody> expectElement(const Words &w);

  // The panel window a word names, if any (names compare without case).
  const std::string *window(const Word &word) const {
    for (const std::string &name : panel_.windows)
      if (!word.quoted && std::equal(name.begin(), name.end(), word.text.begin(), word.text.end(),
                                     [](char a, char b) {
                                       return std::tolower(static_cast<unsigned char>(a)) ==
                                              std::tolower(static_cast<unsigned char>(b));
                                     }))
        return &name;
    return nullptr;
  }

  Parsed<CommandBody> snapshot(const Words &w);

  const GaugeCatalog &catalog_;
  std::map<std::string, int, std::less<>> &placed_;
  const PanelContext &panel_;
};

// Each command checks its word count first and answers with its usage.
struct Usage {
  std::string_view command;
  size_t minWords, maxWords; // counting the command itself
  std::string_view text;
};

constexpr Usage Usages[] = {
    {"place", 2, 2, "place GAUGE"},
    {"service", 3, 3, "service GAUGE NUMBER"},
    {"var", 3, 3, "var ID VALUE"},
    {"avar", 3, 3, "avar (A:NAME, UNIT) VALUE"},
    {"lvar", 3, 3, "lvar NAME VALUE"},
    {"tick", 2, 2, "tick VALUE"},
    {"cycle", 1, 4, "cycle [COUNT [ticks STEP]]"},
    {"fail", 2, 3, "fail calc [CODE] | fail lookup | fail off"},
    {"click", 4, 4, "click GAUGE X Y"},
    {"hover", 4, 4, "hover GAUGE X Y"},
    {"select", 2, 2, "select ID"},
    {"failure", 3, 3, "failure KEY on|off"},
    {"snapshot", 3, 3, "snapshot WINDOW|GAUGE FILE"},
    {"repeat", 2, 2, "repeat COUNT"},
    {"end", 1, 1, "end"},
    {"expect", 3, 5, "expect GAUGE ELEMENT value|hidden|text EXPECTED, or expect "
                     "lvar|var|tooltip|calls|registrations ..."},
};

Parsed<CommandBody> LineParser::parse(const Words &w) {
  const Usage *usage = nullptr;
  for (const auto &u : Usages)
    if (u.command == w[0].text && !w[0].quoted)
      usage = &u;
  if (!usage)
    return problem("unknown command '" + w[0].text + "'");
  if (w.size() < usage->minWords || w.size() > usage->maxWords)
    return problem("usage: " + std::string(usage->text));

  const std::string_view c = usage->command;
  if (c == "place")
    return place(w);
  if (c == "service") {
    auto ref = instance(w[1]);
    if (!ref)
      return Unexpected(ref.error());
    auto service = int32(w[2]);
    if (!service)
      return Unexpected(service.error());
    return command::Service{*ref, *service};
  }
  if (c == "var") {
    auto info = hostVariable(w[1]);
    if (!info)
      return Unexpected(info.error());
    auto value = hostValue(**info, w[2]);
    if (!value)
      return Unexpected(value.error());
    return command::SetVar{(*info)->id, *value};
  }
  if (c == "avar")
    return avar(w);
  if (c == "lvar") {
    auto variable = name(w[1]);
    if (!variable)
      return Unexpected(variable.error());
    auto value = number(w[2]);
    if (!value)
      return Unexpected(value.error());
    return command::SetLVar{*variable, *value};
  }
  if (c == "tick") {
    auto value = number(w[1]);
    if (!value)
      return Unexpected(value.error());
    return command::Tick{*value};
  }
  if (c == "cycle")
    return cycle(w);
  if (c == "fail")
    return fail(w);
  if (c == "click" || c == "hover")
    return pointer(w, c == "click");
  if (c == "snapshot")
    return snapshot(w);
  if (c == "repeat") {
    auto count = integer(w[1], 0, MaxCycleCount);
    if (!count)
      return Unexpected(count.error());
    return command::Repeat{*count};
  }
  if (c == "end")
    return command::End{};
  if (c == "select") {
    auto id = int32(w[1]);
    if (!id)
      return Unexpected(id.error());
    return command::Select{*id};
  }
  if (c == "failure") {
    auto key = int32(w[1]);
    if (!key)
      return Unexpected(key.error());
    if (w[2].text != "on" && w[2].text != "off")
      return problem("expected on or off, got '" + w[2].text + "'");
    return command::Failure{*key, w[2].text == "on"};
  }
  return expect(w);
}

Parsed<CommandBody> LineParser::place(const Words &w) {
  auto found = gauge(w[1]);
  if (!found)
    return Unexpected(found.error());
  ++placed_[(*found)->name];
  return command::Place{(*found)->name};
}

Parsed<CommandBody> LineParser::cycle(const Words &w) {
  command::Cycle cycle;
  if (w.size() == 3)
    return problem("usage: cycle [COUNT [ticks STEP]]");
  if (w.size() >= 2) {
    auto count = integer(w[1], 0, MaxCycleCount);
    if (!count)
      return Unexpected(count.error());
    cycle.count = *count;
  }
  if (w.size() == 4) {
    if (w[2].text != "ticks")
      return problem("usage: cycle [COUNT [ticks STEP]]");
    auto step = number(w[3]);
    if (!step)
      return Unexpected(step.error());
    if (!std::isfinite(*step))
      return problem("the tick step must be a finite number, got '" + w[3].text + "'");
    cycle.ticksPerCycle = *step;
  }
  return cycle;
}

Parsed<CommandBody> LineParser::fail(const Words &w) {
  using What = command::Fail::What;
  const std::string &what = w[1].text;
  if (what == "calc")
    return w.size() == 2 ? command::Fail{What::Calculator, {}}
                         : command::Fail{What::CalculatorCode, w[2].text};
  if (w.size() == 2 && what == "lookup")
    return command::Fail{What::Lookup, {}};
  if (w.size() == 2 && what == "off")
    return command::Fail{What::Off, {}};
  return problem("usage: fail calc [CODE] | fail lookup | fail off");
}

Parsed<CommandBody> LineParser::avar(const Words &w) {
  const std::string &ref = w[1].text;
  const size_t comma = ref.find(',');
  if (w[1].quoted || !ref.starts_with("(A:") || comma == std::string::npos)
    return problem("expected an A: variable such as (A:GPS WP DISTANCE, nmiles), got '" + ref +
                   "'");
  const std::string_view inside = std::string_view(ref).substr(3, ref.size() - 4);
  const std::string_view varName = trimBlanks(inside.substr(0, comma - 3));
  const std::string_view unit = trimBlanks(inside.substr(comma - 3 + 1));
  if (!findAVariable(varName, unit))
    return problem("unknown A: variable " + ref + " (korvane-panel vars lists them)");
  auto value = number(w[2]);
  if (!value)
    return Unexpected(value.error());
  return command::SetAVar{std::string(varName), std::string(unit), *value};
}

Parsed<CommandBody> LineParser::pointer(const Words &w, bool isClick) {
  const std::string *inWindow = window(w[1]);
  auto ref = inWindow ? Parsed<InstanceRef>(InstanceRef{}) : instance(w[1]);
  if (!ref)
    return Unexpected(ref.error());
  auto x = int32(w[2]);
  if (!x)
    return Unexpected(x.error());
  auto y = int32(w[3]);
  if (!y)
    return Unexpected(y.error());
  const std::string windowName = inWindow ? *inWindow : "";
  if (isClick)
    return command::Click{*ref, *x, *y, windowName};
  return command::Hover{*ref, *x, *y, windowName};
}

Parsed<CommandBody> LineParser::snapshot(const Words &w) {
  if (w[2].text.empty())
    return problem("usage: snapshot WINDOW|GAUGE FILE");
  if (const std::string *inWindow = window(w[1]))
    return command::Snapshot{{}, *inWindow, w[2].text};
  auto ref = instance(w[1]);
  if (!ref)
    return Unexpected(ref.error());
  return command::Snapshot{*ref, "", w[2].text};
}

Parsed<CommandBody> LineParser::expect(const Words &w) {
  const std::string &what = w[1].text;
  const auto usage = [&](std::string_view text) { return problem("usage: " + std::string(text)); };
  if (what == "lvar") {
    if (w.size() != 4)
      return usage("expect lvar NAME VALUE");
    auto variable = name(w[2]);
    if (!variable)
      return Unexpected(variable.error());
    auto value = number(w[3]);
    if (!value)
      return Unexpected(value.error());
    return command::ExpectNamed{*variable, *value};
  }
  if (what == "var") {
    if (w.size() != 4)
      return usage("expect var ID VALUE");
    auto info = hostVariable(w[2]);
    if (!info)
      return Unexpected(info.error());
    auto value = hostValue(**info, w[3]);
    if (!value)
      return Unexpected(value.error());
    return command::ExpectVar{(*info)->id, *value};
  }
  if (what == "tooltip") {
    if (w.size() != 3)
      return usage("expect tooltip ID|none");
    if (w[2].text == "none")
      return command::ExpectTooltip{0};
    auto id = integer(w[2], 1, UINT32_MAX);
    if (!id)
      return Unexpected(id.error());
    return command::ExpectTooltip{static_cast<uint32_t>(*id)};
  }
  if (what == "calls") {
    if (w.size() != 4)
      return usage("expect calls CODE COUNT");
    auto count = integer(w[3], 0, int64_t{1} << 53);
    if (!count)
      return Unexpected(count.error());
    return command::ExpectCalls{w[2].text, static_cast<uint64_t>(*count)};
  }
  if (what == "registrations") {
    if (w.size() != 4)
      return usage("expect registrations NAME COUNT");
    auto variable = name(w[2]);
    if (!variable)
      return Unexpected(variable.error());
    auto count = integer(w[3], 0, INT32_MAX);
    if (!count)
      return Unexpected(count.error());
    return command::ExpectRegistrations{*variable, *count};
  }
  return expectElement(w);
}

Parsed<CommandBody> LineParser::expectElement(const Words &w) {
  if (w.size() != 5)
    return problem("usage: expect GAUGE ELEMENT value|hidden|text EXPECTED");
  auto ref = instance(w[1]);
  if (!ref)
    return Unexpected(ref.error());
  auto n = element(*ref, w[2]);
  if (!n)
    return Unexpected(n.error());
  const std::string &field = w[3].text;
  if (field == "value") {
    auto value = number(w[4]);
    if (!value)
      return Unexpected(value.error());
    return command::ExpectValue{*ref, *n, *value};
  }
  if (field == "hidden") {
    if (w[4].text != "0" && w[4].text != "1")
      return problem("expected 0 or 1 after hidden, got '" + w[4].text + "'");
    return command::ExpectHidden{*ref, *n, w[4].text == "1"};
  }
  if (field == "text") {
    const int32_t kind = catalog_.find(ref->gauge)->kinds[*n - 1];
    if (kind != ElementString)
      return problem(ref->gauge + " element " + w[2].text + " is " +
                     (kind == ElementIcon ? "an " : "a ") + elementKindName(kind) +
                     ", not a string");
    if (!w[4].quoted)
      return problem("expected text in double quotes, got '" + w[4].text + "'");
    return command::ExpectText{*ref, *n, w[4].text};
  }
  return problem("expected value, hidden or text, got '" + field + "'");
}

} // namespace

Expected<std::vector<Command>, ParseError> parseScenario(std::string_view text,
                                                         const GaugeCatalog &catalog,
                                                         const PanelContext &panel) {
  std::vector<Command> commands;
  std::map<std::string, int, std::less<>> placed;
  for (const std::string &gauge : panel.placed)
    ++placed[gauge];
  LineParser parser(catalog, placed, panel);
  std::vector<size_t> open; // indices of the repeats not yet ended
  int lineNumber = 0;
  size_t at = 0;
  while (at < text.size()) {
    ++lineNumber;
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    auto words = splitWords(line);
    if (!words)
      return Unexpected(ParseError{lineNumber, words.error().text});
    if (words->empty())
      continue;
    auto body = parser.parse(*words);
    if (!body)
      return Unexpected(ParseError{lineNumber, body.error().text});
    // Instances are counted as the file is read, so a place line cannot run
    // a number of times the count does not know.
    if (!open.empty() && std::holds_alternative<command::Place>(*body))
      return Unexpected(ParseError{lineNumber, "place cannot be repeated: put it before the "
                                               "repeat of line " +
                                                   std::to_string(commands[open.back()].line)});
    if (auto *closing = std::get_if<command::End>(&*body)) {
      if (open.empty())
        return Unexpected(ParseError{lineNumber, "end without repeat"});
      closing->repeat = open.back();
      std::get<command::Repeat>(commands[open.back()].body).end = commands.size();
      open.pop_back();
    } else if (std::holds_alternative<command::Repeat>(*body)) {
      open.push_back(commands.size());
    }
    commands.push_back(Command{lineNumber, std::move(*body)});
  }
  if (!open.empty())
    return Unexpected(ParseError{commands[open.back()].line, "repeat without end"});
  return commands;
}

} // namespace korvane
