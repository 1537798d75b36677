#include "emulator/panel/panel_config.h"

#include "emulator/support/no_case.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace korvane {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

// PREFIX followed by digits, as many as the key format allows ([Window1000]).
bool isNumbered(std::string_view compacted, std::string_view prefix) {
  if (!compacted.starts_with(prefix))
    return false;
  const std::string_view digits = compacted.substr(prefix.size());
  return !digits.empty() && std::all_of(digits.begin(), digits.end(), isDigit);
}

// gaugeNN, and the other kinds of gauge line hosts read (htmlgaugeNN, ...):
// letters or '_' before "gauge" and its number.
bool isGaugeKey(std::string_view compacted) {
  size_t digits = compacted.size();
  while (digits > 0 && isDigit(compacted[digits - 1]))
    --digits;
  if (digits == compacted.size() || !compacted.substr(0, digits).ends_with("gauge"))
    return false;
  return std::all_of(compacted.begin(), compacted.begin() + static_cast<ptrdiff_t>(digits),
                     [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

} // namespace

std::vector<std::string_view> panelFields(std::string_view value) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t comma = value.find(',');
    fields.push_back(trim(value.substr(0, comma)));
    if (comma == std::string_view::npos)
      return fields;
    value.remove_prefix(comma + 1);
  }
}

namespace {

class Reader {
public:
  explicit Reader(std::string_view file) { config_.file = file; }

  PanelRead read(std::string_view text) {
    if (text.size() > PanelMaxFileBytes)
      return refused(PanelError{config_.file, 0,
                                "the file has " + std::to_string(text.size()) +
                                    " bytes, more than the " + std::to_string(PanelMaxFileBytes) +
                                    " a panel may have"});
    // UTF-16 reaches the reader decoded (panel_file.h), unless it has no
    // byte-order mark: then ASCII text has a NUL byte beside each letter.
    const std::string_view start =
        text.substr(text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ? 2 : 0, 2);
    if (start.find('\0') != std::string_view::npos)
      return refused(PanelError{
          config_.file, 1,
          "the file holds NUL bytes, as UTF-16 text does: save it as UTF-8, or as UTF-16 with "
          "a byte-order mark"});
    size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (at < text.size()) {
      ++line_;
      // Lines end in LF, CR LF or a CR alone.
      size_t end = text.find_first_of("\r\n", at);
      if (end == std::string_view::npos)
        end = text.size();
      readLine(text.substr(at, end - at), at);
      at = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
    for (PanelWindow &w : config_.windows)
      if (const auto title = titles_.find(panelName(w.name)); title != titles_.end())
        w.title = title->second;
    return {std::move(config_), std::move(errors_)};
  }

private:
  enum class Section { Other, Titles, Window, Skipped };

  PanelError problem(std::string text) const { return {config_.file, line_, std::move(text)}; }
  // A file not read at all: its one error.
  PanelRead refused(PanelError error) {
    PanelErrors errors(std::move(error));
    return {std::move(config_), std::move(errors)};
  }
  void warn(std::string text) {
    if (config_.warnings.size() < PanelMaxWarnings)
      config_.warnings.push_back(problem(std::move(text)));
    else
      ++config_.moreWarnings;
  }
  void fail(std::string text) {
    if (errors_.errors.size() < PanelMaxErrors)
      errors_.errors.push_back(problem(std::move(text)));
    else
      ++errors_.more;
  }

  void readLine(std::string_view raw, size_t offset) {
    std::string_view line = raw;
    const size_t comment = panelCommentStart(line);
    const size_t content = comment == std::string_view::npos ? line.size() : comment;
    line = trim(line.substr(0, content));
    if (line.empty())
      return;
    if (line.front() == '[') {
      openSection(line, {offset, offset + raw.size()});
      return;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      if (section_ == Section::Window)
        warn("line skipped: expected KEY=VALUE or [SECTION], got '" + std::string(line) + "'");
      return;
    }
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    if (section_ == Section::Titles) {
      titles_.insert_or_assign(panelName(key), std::string(value)); // the last title counts
      config_.titles.push_back({std::string(key), std::string(value), line_});
    } else if (section_ == Section::Window) {
      const size_t valueBegin =
          value.empty() ? offset + static_cast<size_t>(line.data() - raw.data()) + equals + 1
                        : offset + static_cast<size_t>(value.data() - raw.data());
      const ByteRange lineBytes{offset, offset + raw.size()};
      windowKey(key, value, lineBytes, {valueBegin, valueBegin + value.size()});
    }
  }

  void openSection(std::string_view line, ByteRange bytes) {
    section_ = Section::Other;
    const size_t close = line.find(']');
    if (close == std::string_view::npos) {
      section_ = Section::Skipped;
      warn("section header without ']': the lines up to the next section are skipped");
      return;
    }
    const std::string_view name = trim(line.substr(1, close - 1));
    const std::string key = panelName(name);
    if (key == "windowtitles") {
      section_ = Section::Titles;
      if (config_.titlesLine == 0)
        config_.titlesLine = line_;
      return;
    }
    const bool window = isNumbered(key, "window");
    if (!window && !isNumbered(key, "vcockpit"))
      return;
    section_ = Section::Window;
    const auto [seen, first] = windowsByName_.try_emplace(key, config_.windows.size());
    if (!first) {
      window_ = seen->second;
      warn("[" + std::string(name) + "] appears again (first at line " +
           std::to_string(config_.windows[window_].line) + "): its lines are read as part of it");
      return;
    }
    window_ = config_.windows.size();
    keysSeen_.emplace_back();
    config_.windows.push_back(
        {.name = std::string(name),
         .kind = window ? PanelSectionKind::Window : PanelSectionKind::Texture,
         .line = line_,
         .header = bytes});
  }

  // A key given again: the first value counts, as the host reads it.
  bool firstOf(const std::string &compacted) {
    const auto [seen, first] = keysSeen_[window_].try_emplace(compacted, line_);
    if (!first)
      warn(compacted + " given again (first at line " + std::to_string(seen->second) +
           "): ignored");
    return first;
  }

  // WIDTH[,HEIGHT] in 1 to PanelMaxSide; nothing is kept of a size that
  // does not read.
  void readSize(std::string_view key, std::string_view value, std::optional<int> &width,
                std::optional<int> &height, bool heightOptional) {
    auto fields = panelFields(value);
    while (fields.size() > 1 && fields.back().empty())
      fields.pop_back();
    const std::string usage =
        std::string(key) + (heightOptional ? "=WIDTH[,HEIGHT]" : "=WIDTH,HEIGHT");
    if (fields.size() > 2 || (fields.size() == 1 && !heightOptional)) {
      warn("expected " + usage + ", got '" + std::string(value) + "': ignored");
      return;
    }
    std::optional<int> sides[2];
    for (size_t i = 0; i < fields.size(); ++i) {
      sides[i] = panelNumber(fields[i]);
      if (!sides[i] || *sides[i] < 1 || *sides[i] > PanelMaxSide) {
        warn("expected " + usage + " of whole numbers from 1 to " + std::to_string(PanelMaxSide) +
             ", got '" + std::string(value) + "': ignored");
        return;
      }
    }
    width = sides[0];
    height = sides[1];
  }

  void windowKey(std::string_view key, std::string_view value, ByteRange lineBytes,
                 ByteRange valueBytes) {
    PanelWindow &w = config_.windows[window_];
    const std::string k = panelName(key);
    if (isGaugeKey(k)) {
      gauge(w, key, value, lineBytes, valueBytes);
      return;
    }
    const bool first = firstOf(k);
    w.keys.push_back({std::string(key), std::string(value), line_, lineBytes});
    if (!first)
      return;
    if (k == "size_mm") {
      readSize(key, value, w.sizeMmWidth, w.sizeMmHeight, true);
    } else if (k == "pixel_size") {
      readSize(key, value, w.pixelSizeWidth, w.pixelSizeHeight, false);
    } else if (k == "file" || k == "file_1024") {
      // file_1024 is the bitmap for screens 1024 pixels wide and more,
      // which every screen is now.
      if (k == "file_1024" || w.bitmap.empty())
        w.bitmap = value;
    } else if (k == "texture") {
      w.texture = value;
    } else if (k == "ident") {
      w.ident = value;
    } else if (k == "window_pos" || k == "window_size") {
      const auto pair = readScreenPair(value);
      const bool size = k == "window_size";
      const auto fits = [&](double v) { return std::fabs(v) <= PanelMaxSide && (!size || v > 0); };
      if (!pair || !fits(pair->x) || !fits(pair->y))
        warn("expected " + k + "=X,Y of fractions of the screen (as 0.682,0.42) or of pixels " +
             "up to " + std::to_string(PanelMaxSide) + (size ? ", more than 0" : "") + ", got '" +
             std::string(value) + "': ignored");
      else
        (k == "window_pos" ? w.windowPos : w.windowSize) = *pair;
    } else if (k == "position") {
      const auto p = panelNumber(value);
      if (!p || *p < 0 || *p > 8)
        warn("expected position=0 to 8, got '" + std::string(value) + "': ignored");
      else
        w.position = *p;
    } else if (k == "visible") {
      const auto v = panelNumber(value);
      if (!v || (*v != 0 && *v != 1))
        warn("expected visible=0 or 1, got '" + std::string(value) + "': ignored");
      else
        w.visible = *v == 1;
    } else if (k == "background_color") {
      auto fields = panelFields(value);
      if (fields.size() == 4 && fields.back().empty()) // a trailing comma
        fields.pop_back();
      std::optional<int> rgb[3];
      bool good = fields.size() == 3;
      for (size_t i = 0; good && i < 3; ++i) {
        rgb[i] = panelNumber(fields[i]);
        good = rgb[i] && *rgb[i] >= 0 && *rgb[i] <= 255;
      }
      if (!good)
        warn("expected background_color=RED,GREEN,BLUE of 0 to 255, got '" + std::string(value) +
             "': ignored");
      else
        w.background = {static_cast<uint8_t>(*rgb[0]), static_cast<uint8_t>(*rgb[1]),
                        static_cast<uint8_t>(*rgb[2])};
    }
  }

  void gauge(PanelWindow &w, std::string_view key, std::string_view value, ByteRange lineBytes,
             ByteRange valueBytes) {
    PanelGauge g{.section = w.name,
                 .key = std::string(key),
                 .value = std::string(value),
                 .line = line_,
                 .bytes = lineBytes,
                 .valueBytes = valueBytes};
    // The parameter is everything after the fifth comma, commas and all.
    std::string_view rest = value;
    std::vector<std::string_view> fields;
    while (fields.size() < 5) {
      const size_t comma = rest.find(',');
      fields.push_back(trim(rest.substr(0, comma)));
      if (comma == std::string_view::npos) {
        rest = {};
        break;
      }
      rest.remove_prefix(comma + 1);
      if (fields.size() == 5 && !trim(rest).empty())
        g.parameter = std::string(trim(rest));
    }
    const size_t bang = fields[0].find('!');
    if (bang != std::string_view::npos) {
      g.module = trim(fields[0].substr(0, bang));
      g.gauge = trim(fields[0].substr(bang + 1));
    } else {
      g.gauge = fields[0];
    }
    std::string *texts[] = {&g.xText, &g.yText, &g.widthText, &g.heightText};
    for (size_t i = 1; i < fields.size(); ++i)
      *texts[i - 1] = fields[i];
    // Module files are named without regard to case on Windows.
    g.korvane = bang != std::string_view::npos && equalNoCase(g.module, "Korvane");
    if (!g.korvane) {
      // Kept as written; the numbers are read where they can be.
      g.x = panelNumber(g.xText).value_or(0);
      g.y = panelNumber(g.yText).value_or(0);
      g.width = panelNumber(g.widthText);
      g.height = panelNumber(g.heightText);
      warn("gauge " + std::string(fields[0]) + " skipped: " +
           (g.module.empty() ? std::string("not a gauge of a module")
                             : "module '" + g.module + "' is not Korvane"));
      if (!config_.warnings.empty() && config_.warnings.back().line == line_)
        config_.warnings.back().otherModule = true;
      w.gauges.push_back(std::move(g));
      return;
    }
    if (auto problem = korvaneFields(g); !problem.empty()) {
      fail(problem);
      w.keysInError.push_back(g.key);
      return;
    }
    w.gauges.push_back(std::move(g));
  }

  // Reads X, Y, WIDTH and HEIGHT of a Korvane line; what is wrong, if anything.
  static std::string korvaneFields(PanelGauge &g) {
    // "Korvane!RadioAudio   0, 0, 600": a number after the name, with no comma.
    if (const size_t blank = g.gauge.find_first_of(" \t"); blank != std::string::npos)
      if (const std::string after(trim(std::string_view(g.gauge).substr(blank)));
          panelNumber(after))
        return "a comma is missing between the gauge '" + g.gauge.substr(0, blank) + "' and " +
               after + " in '" + g.value + "'";
    if (g.gauge.empty() || g.yText.empty())
      return "expected Korvane!GAUGE, X, Y[, WIDTH[, HEIGHT[, PARAMETER]]], got '" + g.value + "'";
    struct Field {
      const std::string &text;
      const char *what;
      int least;
    };
    const Field fields[] = {{g.xText, "x", -PanelMaxSide},
                            {g.yText, "y", -PanelMaxSide},
                            {g.widthText, "width", 1},
                            {g.heightText, "height", 1}};
    std::optional<int> values[4];
    for (size_t i = 0; i < 4; ++i) {
      const Field &f = fields[i];
      if (f.text.empty()) // x is empty only before a given y: it reads as 0
        continue;
      values[i] = panelNumber(f.text);
      if (!values[i])
        return "malformed number '" + f.text + "' for " + f.what + " in '" + g.value + "'";
      if (*values[i] < f.least || *values[i] > PanelMaxSide)
        return std::string(f.what) + " " + f.text + " out of range " + std::to_string(f.least) +
               " to " + std::to_string(PanelMaxSide) +
               (i >= 2 ? " (leave it out for the gauge's own size)" : "");
    }
    g.x = values[0].value_or(0);
    g.y = *values[1];
    g.width = values[2];
    g.height = values[3];
    return {};
  }

  PanelConfig config_;
  PanelErrors errors_;
  int line_ = 0;
  Section section_ = Section::Other;
  size_t window_ = 0; // in config_.windows, while section_ is Window
  // By name as the reader compares names: titles, windows (their index in
  // config_.windows), and each window's keys but its gauges (the line each
  // was first given at).
  std::unordered_map<std::string, std::string> titles_;
  std::unordered_map<std::string, size_t> windowsByName_;
  std::vector<std::unordered_map<std::string, int>> keysSeen_;
};

} // namespace

std::string PanelErrors::message() const {
  std::string out;
  for (const PanelError &e : errors)
    out += (out.empty() ? "" : "\n") + e.message();
  if (more > 0)
    out += "\n" + (errors.empty() ? std::string() : errors.front().file + ": ") + "and " +
           std::to_string(more) + " more errors";
  return out;
}

std::vector<std::string> PanelConfig::warningLines() const {
  std::vector<std::string> lines;
  for (size_t i = 0; i < warnings.size() && i < PanelMaxWarnings; ++i)
    lines.push_back(warnings[i].message());
  const size_t more =
      moreWarnings + (warnings.size() > PanelMaxWarnings ? warnings.size() - PanelMaxWarnings : 0);
  if (more > 0)
    lines.push_back(file + ": and " + std::to_string(more) + " more warnings");
  return lines;
}

const PanelWindow *PanelConfig::find(std::string_view name) const {
  for (const PanelWindow &w : windows)
    if (panelName(w.name) == panelName(name))
      return &w;
  return nullptr;
}

PanelRead readPanelConfig(std::string_view text, std::string_view file) {
  return Reader(file).read(text);
}

Expected<PanelConfig, PanelErrors> parsePanelConfig(std::string_view text, std::string_view file) {
  PanelRead read = readPanelConfig(text, file);
  if (!read.errors.errors.empty())
    return Unexpected(std::move(read.errors));
  return std::move(read.config);
}

size_t panelCommentStart(std::string_view line) {
  return std::min(line.find("//"), line.find(';'));
}

std::string_view panelTrim(std::string_view field) { return trim(field); }

std::string panelName(std::string_view name) {
  std::string out;
  for (const char c : name)
    if (!isBlank(c))
      out.push_back(lowerAscii(c));
  return out;
}

std::optional<int> panelNumber(std::string_view field) {
  field = trim(field);
  if (field.starts_with('+'))
    field.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || ec != std::errc() || end != field.data() + field.size())
    return std::nullopt;
  return value;
}

} // namespace korvane
