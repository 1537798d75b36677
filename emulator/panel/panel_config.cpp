#include "emulator/panel/panel_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace korvane {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
    s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool equalNoCase(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

// "window" followed by one to three digits.
bool isWindowSection(std::string_view name) {
  const std::string l = lower(name);
  if (!l.starts_with("window") || l.size() < 7 || l.size() > 9)
    return false;
  return std::all_of(l.begin() + 6, l.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool isGaugeKey(std::string_view key) {
  const std::string l = lower(key);
  return l.starts_with("gauge") && l.size() > 5 &&
         std::all_of(l.begin() + 5, l.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::vector<std::string_view> splitFields(std::string_view value) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t comma = value.find(',');
    fields.push_back(trim(value.substr(0, comma)));
    if (comma == std::string_view::npos)
      return fields;
    value.remove_prefix(comma + 1);
  }
}

class Parser {
public:
  Parser(std::string_view file) { config_.file = file; }

  Expected<PanelConfig, PanelError> parse(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
      ++line_;
      size_t end = text.find('\n', at);
      if (end == std::string_view::npos)
        end = text.size();
      std::string_view line = text.substr(at, end - at);
      at = end + 1;
      if (const size_t comment = line.find("//"); comment != std::string_view::npos)
        line = line.substr(0, comment);
      line = trim(line);
      if (line.empty() || line.front() == ';')
        continue;
      if (auto done = parseLine(line); !done)
        return Unexpected(done.error());
    }
    if (auto done = finishWindow(); !done)
      return Unexpected(done.error());
    for (PanelWindow &w : config_.windows)
      for (const auto &[name, title] : titles_)
        if (equalNoCase(name, w.name))
          w.title = title;
    return std::move(config_);
  }

private:
  enum class Section { Other, Titles, Window };

  PanelError error(std::string text) const { return {config_.file, line_, std::move(text)}; }
  Unexpected<PanelError> fail(std::string text) const { return Unexpected(error(std::move(text))); }

  Expected<void, PanelError> parseLine(std::string_view line) {
    if (line.front() == '[') {
      if (line.back() != ']')
        return fail("section header without ']'");
      if (auto done = finishWindow(); !done)
        return done;
      return openSection(trim(line.substr(1, line.size() - 2)));
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      return fail("expected KEY=VALUE or [SECTION], got '" + std::string(line) + "'");
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    if (section_ == Section::Titles)
      titles_.emplace_back(std::string(key), std::string(value));
    else if (section_ == Section::Window)
      return windowKey(key, value);
    return {};
  }

  Expected<void, PanelError> openSection(std::string_view name) {
    section_ = Section::Other;
    if (equalNoCase(name, "Window Titles")) {
      section_ = Section::Titles;
    } else if (isWindowSection(name)) {
      for (const PanelWindow &w : config_.windows)
        if (equalNoCase(w.name, name))
          return fail("[" + std::string(name) + "] appears twice (first at line " +
                      std::to_string(w.line) + ")");
      section_ = Section::Window;
      window_ = PanelWindow{.name = std::string(name), .line = line_};
      haveSize_ = false;
    }
    return {};
  }

  Expected<void, PanelError> finishWindow() {
    if (section_ != Section::Window)
      return {};
    if (!haveSize_)
      return Unexpected(
          PanelError{config_.file, window_.line, "[" + window_.name + "] has no size_mm"});
    config_.windows.push_back(std::move(window_));
    section_ = Section::Other;
    return {};
  }

  Expected<int, PanelError> integer(std::string_view field, const char *what, int least, int most) {
    int value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || ec != std::errc() || end != field.data() + field.size())
      return fail("malformed number '" + std::string(field) + "' for " + what);
    if (value < least || value > most)
      return fail(std::string(what) + " " + std::string(field) + " out of range " +
                  std::to_string(least) + " to " + std::to_string(most));
    return value;
  }

  Expected<void, PanelError> windowKey(std::string_view key, std::string_view value) {
    const std::string k = lower(key);
    const auto fields = splitFields(value);
    if (k == "size_mm") {
      if (fields.size() != 2)
        return fail("expected size_mm=WIDTH,HEIGHT");
      auto w = integer(fields[0], "width", 1, PanelMaxSide);
      if (!w)
        return Unexpected(w.error());
      auto h = integer(fields[1], "height", 1, PanelMaxSide);
      if (!h)
        return Unexpected(h.error());
      window_.width = *w;
      window_.height = *h;
      haveSize_ = true;
    } else if (k == "position") {
      auto p = integer(value, "position", 0, 8);
      if (!p)
        return Unexpected(p.error());
      window_.position = *p;
    } else if (k == "visible") {
      auto v = integer(value, "visible", 0, 1);
      if (!v)
        return Unexpected(v.error());
      window_.visible = *v == 1;
    } else if (k == "background_color") {
      if (fields.size() != 3)
        return fail("expected background_color=RED,GREEN,BLUE");
      uint8_t rgb[3];
      const char *names[] = {"red", "green", "blue"};
      for (int i = 0; i < 3; ++i) {
        auto c = integer(fields[i], names[i], 0, 255);
        if (!c)
          return Unexpected(c.error());
        rgb[i] = static_cast<uint8_t>(*c);
      }
      window_.background = {rgb[0], rgb[1], rgb[2]};
    } else if (isGaugeKey(key)) {
      return gauge(value, fields);
    }
    return {};
  }

  Expected<void, PanelError> gauge(std::string_view value,
                                   const std::vector<std::string_view> &fields) {
    constexpr const char *usage = "expected MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]], got '";
    const size_t bang = fields[0].find('!');
    if (fields.size() < 3 || fields.size() > 5 || bang == std::string_view::npos)
      return fail(usage + std::string(value) + "'");
    const std::string_view module = trim(fields[0].substr(0, bang));
    const std::string_view name = trim(fields[0].substr(bang + 1));
    if (module.empty() || name.empty())
      return fail(usage + std::string(value) + "'");
    PanelGauge g{.line = line_, .gauge = std::string(name)};
    auto x = integer(fields[1], "x", -PanelMaxSide, PanelMaxSide);
    if (!x)
      return Unexpected(x.error());
    auto y = integer(fields[2], "y", -PanelMaxSide, PanelMaxSide);
    if (!y)
      return Unexpected(y.error());
    g.x = *x;
    g.y = *y;
    if (fields.size() >= 4) {
      auto w = integer(fields[3], "width", 1, PanelMaxSide);
      if (!w)
        return Unexpected(w.error());
      g.width = *w;
    }
    if (fields.size() == 5) {
      auto h = integer(fields[4], "height", 1, PanelMaxSide);
      if (!h)
        return Unexpected(h.error());
      g.height = *h;
    }
    // Module files are named without regard to case on Windows.
    if (!equalNoCase(module, "Korvane")) {
      config_.warnings.push_back(error("gauge " + std::string(fields[0]) + " skipped: module '" +
                                       std::string(module) + "' is not Korvane"));
      return {};
    }
    window_.gauges.push_back(std::move(g));
    return {};
  }

  PanelConfig config_;
  int line_ = 0;
  Section section_ = Section::Other;
  PanelWindow window_;
  bool haveSize_ = false;
  std::vector<std::pair<std::string, std::string>> titles_;
};

} // namespace

const PanelWindow *PanelConfig::find(std::string_view name) const {
  for (const PanelWindow &w : windows)
    if (equalNoCase(w.name, name))
      return &w;
  return nullptr;
}

Expected<PanelConfig, PanelError> parsePanelConfig(std::string_view text, std::string_view file) {
  return Parser(file).parse(text);
}

} // namespace korvane
