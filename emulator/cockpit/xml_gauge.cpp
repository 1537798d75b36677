#include "emulator/cockpit/xml_gauge.h"

#include "emulator/cockpit/calculator_names.h"
#include "emulator/support/nearest_name.h"
#include "emulator/support/no_case.h"
#include "emulator/support/number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace korvane {

namespace {

constexpr MouseKindName MouseKinds[] = {
    {MouseKind::LeftSingle, "LeftSingle"},
    {MouseKind::RightSingle, "RightSingle"},
    {MouseKind::MiddleSingle, "MiddleSingle"},
    {MouseKind::LeftDouble, "LeftDouble"},
    {MouseKind::RightDouble, "RightDouble"},
    {MouseKind::MiddleDouble, "MiddleDouble"},
    {MouseKind::LeftDrag, "LeftDrag"},
    {MouseKind::RightDrag, "RightDrag"},
    {MouseKind::MiddleDrag, "MiddleDrag"},
    {MouseKind::LeftRelease, "LeftRelease"},
    {MouseKind::RightRelease, "RightRelease"},
    {MouseKind::MiddleRelease, "MiddleRelease"},
    {MouseKind::WheelUp, "WheelUp"},
    {MouseKind::WheelDown, "WheelDown"},
    {MouseKind::Move, "Move"},
    {MouseKind::Leave, "Leave"},
};

constexpr size_t MaxCodeBytes = 64 * 1024;
// The most macros whose texts name one another in a row (@A naming @B ...).
constexpr size_t MaxMacroDepth = 16;

// ---- The gauge ----------------------------------------------------------

class Builder {
public:
  Builder(XmlGauge &gauge) : gauge_(gauge) {}

  std::optional<XmlGaugeError> build(const XmlNode &root) {
    if (root.name != "Gauge")
      return problem(root, "expected <Gauge>, got <" + root.name + ">");
    if (const auto *name = root.attribute("Name"))
      gauge_.name = *name;
    const XmlNode *mouse = nullptr;
    for (const auto &child : root.children) // macros first: code anywhere may use them
      if (child->name == "Macro") {
        const auto *name = child->attribute("Name");
        if (!name || name->empty() || !std::all_of(name->begin(), name->end(), macroChar))
          return problem(*child, "<Macro> needs a Name of letters, digits and _");
        macros_[*name] = {child->text, child->line};
      }
    for (const auto &child : root.children) {
      const XmlNode &c = *child;
      if (c.name == "Size") {
        if (auto p = size(c))
          return p;
      } else if (c.name == "Mouse") {
        if (mouse)
          return problem(c, "a second <Mouse> section");
        mouse = &c;
      } else if (c.name == "Element") {
        if (auto p = element(c, gauge_.drawing))
          return p;
      } else if (c.name == "Image") { // the gauge's background
        XmlDrawing whole{.line = c.line};
        if (auto p = image(c, whole.parts))
          return p;
        gauge_.drawing.push_back(std::move(whole));
      } else if (c.name == "Update") {
        skipped(c, "the emulator runs no <Update> code");
      } else if (c.name != "Comment" && c.name != "Copyright" && c.name != "Macro") {
        return problem(c, "<" + c.name +
                              "> is not part of a gauge (expected <Size>, <Macro>, "
                              "<Mouse>, <Element>, <Image> or <Update>)");
      }
    }
    if (gauge_.width == 0)
      return problem(root, "the gauge has no <Size X=\"...\" Y=\"...\"/>");
    XmlArea whole{.width = gauge_.width, .height = gauge_.height, .line = root.line};
    if (mouse)
      return area(*mouse, whole, 0);
    return std::nullopt;
  }

private:
  static bool macroChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  XmlGaugeError problem(const XmlNode &n, std::string text) {
    return {gauge_.file, n.line, std::move(text)};
  }
  // A warning for each name in the code the emulator does not know (a
  // mistyped unit, A: variable or key event): each reference looked at
  // once per gauge, at most XmlMaxNameWarnings said in all.
  void checkNames(const XmlNode &n, std::string_view code) {
    for (const rpn::Reference &ref : codeReferences(code)) {
      if (said_ > XmlMaxNameWarnings)
        return;
      if (!checked_
               .emplace(std::string(ref.kind) + std::string(ref.name) + ',' + std::string(ref.unit))
               .second)
        continue;
      for (std::string &note : unknownNames(ref))
        if (++said_ <= XmlMaxNameWarnings)
          gauge_.warnings.push_back(problem(n, std::move(note)));
        else if (said_ == XmlMaxNameWarnings + 1)
          gauge_.warnings.push_back(
              problem(n, "more names the emulator does not know: only the first " +
                             std::to_string(XmlMaxNameWarnings) + " are said"));
    }
  }
  // One warning for each kind of part the emulator skips.
  void skipped(const XmlNode &n, std::string_view why) {
    if (!warned_.insert(n.name).second)
      return;
    gauge_.warnings.push_back(problem(n, "<" + n.name + "> skipped: " + std::string(why)));
  }
  // A bound as a person writes it: whole numbers in full.
  static std::string boundText(double bound) {
    return std::abs(bound) < 1e15 && bound == std::trunc(bound)
               ? std::to_string(static_cast<long long>(bound))
               : formatNumber(bound);
  }
  // A number attribute within [min, max], as given or `fallback`.
  std::optional<XmlGaugeError> real(const XmlNode &n, std::string_view key, double min, double max,
                                    double &out) {
    const auto *text = n.attribute(key);
    if (!text)
      return std::nullopt;
    const auto value = parseNumber(*text);
    if (!value || !(*value >= min && *value <= max))
      return problem(n, std::string(key) + "=\"" + *text + "\" of <" + n.name +
                            "> is not a number from " + boundText(min) + " to " + boundText(max));
    out = *value;
    return std::nullopt;
  }
  std::optional<XmlGaugeError> code(const XmlNode &n, std::string &out) {
    XmlGaugeError error;
    auto expanded = expand(n, n.text, error);
    if (!expanded)
      return error;
    if (n.name != "String") // its code is in %( )%, beside text
      checkNames(n, *expanded);
    out = std::move(*expanded);
    return std::nullopt;
  }
  // <Value Minimum Maximum>code</Value> and a <Nonlinearity> beside it in `n`.
  std::optional<XmlGaugeError> value(const XmlNode &n, std::optional<XmlValue> &out, bool degrees) {
    out.emplace();
    out->line = n.line;
    bool haveValue = false;
    for (const auto &child : n.children) {
      const XmlNode &c = *child;
      if (c.name == "Value") {
        haveValue = true;
        for (auto [key, bound] : {std::pair{"Minimum", &out->minimum}, {"Maximum", &out->maximum}})
          if (c.attribute(key)) {
            double v = 0;
            if (auto p = real(c, key, -1e12, 1e12, v))
              return p;
            *bound = v;
          }
        if (auto p = code(c, out->code))
          return p;
      } else if (c.name == "Nonlinearity") {
        for (const auto &item : c.children) {
          if (item->name != "Item")
            return problem(*item, "<Nonlinearity> holds <Item> only");
          XmlValue::Item it;
          if (!item->attribute("Value"))
            return problem(*item, "<Item> needs a Value");
          if (degrees && !item->attribute("Degrees"))
            return problem(*item, "<Item> of a <Rotate> needs Degrees (X and Y are not read)");
          for (auto [key, field] : {std::pair{"Value", &it.value},
                                    {"X", &it.x},
                                    {"Y", &it.y},
                                    {"Degrees", &it.degrees}})
            if (auto p = real(*item, key, -1e12, 1e12, *field))
              return p;
          if (out->items.size() >= 256)
            return problem(*item, "more than 256 items in a <Nonlinearity>");
          out->items.push_back(it);
        }
      } else if (c.name == "Scale") {
        if (auto p = real(c, "X", -1e6, 1e6, scaleX_))
          return p;
        if (auto p = real(c, "Y", -1e6, 1e6, scaleY_))
          return p;
      } else if (c.name == "Case" && n.name == "Select") {
        continue; // read by the select
      } else if (c.name == "Delay" || c.name == "Failures") {
        skipped(c, "values are drawn at once, as they are");
      } else {
        return problem(c, "<" + c.name + "> is not part of <" + n.name +
                              "> (expected <Value>, <Nonlinearity>, <Scale>)");
      }
    }
    if (!haveValue)
      return problem(n, "<" + n.name + "> needs a <Value>");
    return std::nullopt;
  }
  std::optional<XmlGaugeError> image(const XmlNode &n, std::vector<XmlDrawing> &out) {
    XmlDrawing d{.kind = XmlDrawing::Kind::Picture, .line = n.line};
    const auto *name = n.attribute("Name");
    if (!name || name->empty() || name->size() > 255)
      return problem(n, "<Image> needs a Name, the bitmap's file in the gauge's folder");
    d.image = *name;
    const auto pointsTo = [&](const XmlNode &at) -> std::optional<XmlGaugeError> {
      const auto *to = at.attribute("PointsTo");
      if (!to)
        return std::nullopt;
      static const std::pair<std::string_view, double> Directions[] = {
          {"North", 0}, {"East", 90}, {"South", 180}, {"West", 270}};
      for (const auto &[word, degrees] : Directions)
        if (*to == word) {
          d.pointsTo = degrees;
          return std::nullopt;
        }
      return problem(at, "PointsTo=\"" + *to + "\" is not North, East, South or West");
    };
    if (auto p = pointsTo(n))
      return p;
    for (const auto &child : n.children) {
      if (child->name != "Axis") {
        skipped(*child, "not part of an image the emulator draws");
        continue;
      }
      if (auto p = real(*child, "X", -XmlMaxSide, XmlMaxSide, d.axisX))
        return p;
      if (auto p = real(*child, "Y", -XmlMaxSide, XmlMaxSide, d.axisY))
        return p;
      if (auto p = pointsTo(*child))
        return p;
    }
    if (std::none_of(gauge_.images.begin(), gauge_.images.end(),
                     [&](const XmlGauge::ImageName &i) { return i.name == d.image; })) {
      if (gauge_.images.size() >= XmlMaxImages)
        return problem(n, "more than " + std::to_string(XmlMaxImages) + " bitmaps");
      gauge_.images.push_back({d.image, n.line});
    }
    out.push_back(std::move(d));
    return std::nullopt;
  }
  std::optional<XmlGaugeError> colour(const XmlNode &n, std::string_view key, uint32_t &out) {
    const auto *text = n.attribute(key);
    if (!text)
      return std::nullopt;
    static const std::pair<std::string_view, uint32_t> Named[] = {
        {"white", 0xFFFFFF}, {"black", 0x000000},  {"red", 0xFF0000},   {"green", 0x00FF00},
        {"blue", 0x0000FF},  {"yellow", 0xFFFF00}, {"amber", 0xFFB000}, {"cyan", 0x00FFFF}};
    for (const auto &[name, rgb] : Named)
      if (equalNoCase(*text, name)) {
        out = rgb;
        return std::nullopt;
      }
    if (text->size() == 7 && (*text)[0] == '#' &&
        std::all_of(text->begin() + 1, text->end(),
                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
      out = static_cast<uint32_t>(std::stoul(text->substr(1), nullptr, 16));
      return std::nullopt;
    }
    return problem(n, std::string(key) + "=\"" + *text +
                          "\" is not a colour (#RRGGBB, or white, black, red, green, blue, "
                          "yellow, amber, cyan)");
  }
  std::optional<XmlGaugeError> text(const XmlNode &n, std::vector<XmlDrawing> &out) {
    XmlDrawing d{.kind = XmlDrawing::Kind::Text, .line = n.line};
    std::optional<int> width, height, length;
    if (auto p = integer(n, "X", 1, XmlMaxSide, width))
      return p;
    if (auto p = integer(n, "Y", 1, XmlMaxSide, height))
      return p;
    if (auto p = integer(n, "Length", 1, XmlMaxTextLength, length))
      return p;
    if (!width || !height)
      return problem(n, "<Text> needs X and Y, the size of its box");
    d.width = *width;
    d.height = *height;
    if (auto p = colour(n, "Color", d.colour))
      return p;
    if (auto p = colour(n, "BackgroundColor", d.background))
      return p;
    for (auto [key, field] :
         {std::pair{"Adjust", &d.adjust}, {"VerticalAdjust", &d.verticalAdjust}})
      if (const auto *a = n.attribute(key)) {
        if (*a == "Left" || *a == "Top")
          *field = XmlDrawing::Align::Start;
        else if (*a == "Center")
          *field = XmlDrawing::Align::Centre;
        else if (*a == "Right" || *a == "Bottom")
          *field = XmlDrawing::Align::End;
        else
          return problem(n, std::string(key) + "=\"" + *a +
                                "\" is not Left, Center or Right (Top, Center, Bottom)");
      }
    bool haveString = false;
    for (const auto &child : n.children) {
      if (child->name != "String") {
        skipped(*child, "not part of a text the emulator draws");
        continue;
      }
      haveString = true;
      std::string raw;
      if (auto p = code(*child, raw))
        return p;
      auto pieces = splitXmlString(raw);
      if (!pieces)
        return problem(*child, "a <String> with an unclosed %( )% or a format that is not "
                               "d, 3d, 03d, f, .1f, 5.2f or s");
      for (const XmlTextPiece &piece : *pieces)
        if (piece.code)
          checkNames(*child, piece.text);
      d.string = std::move(*pieces);
    }
    if (!haveString)
      return problem(n, "<Text> needs a <String>");
    size_t literal = 0;
    for (const XmlTextPiece &piece : d.string)
      literal += piece.code ? 0 : piece.text.size();
    d.length =
        length ? *length : static_cast<int>(std::clamp<size_t>(literal, 1, XmlMaxTextLength));
    out.push_back(std::move(d));
    return std::nullopt;
  }
  // The parts an element, select or case holds.
  std::optional<XmlGaugeError> parts(const XmlNode &n, XmlDrawing &d) {
    for (const auto &child : n.children) {
      const XmlNode &c = *child;
      if (c.name == "Element") {
        if (auto p = element(c, d.parts))
          return p;
      } else if (c.name == "Image") {
        if (auto p = image(c, d.parts))
          return p;
      } else if (c.name == "Text") {
        if (auto p = text(c, d.parts))
          return p;
      } else if (c.name == "Select" && d.kind == XmlDrawing::Kind::Element) {
        XmlDrawing select{.kind = XmlDrawing::Kind::Select, .line = c.line};
        if (auto p = value(c, select.value, false))
          return p;
        for (const auto &option : c.children) {
          if (option->name != "Case")
            continue; // its <Value>
          XmlDrawing one{.kind = XmlDrawing::Kind::Case, .line = option->line};
          if (!option->attribute("Value"))
            return problem(*option, "<Case> needs a Value");
          if (auto p = real(*option, "Value", -1e12, 1e12, one.caseValue))
            return p;
          if (auto p = parts(*option, one))
            return p;
          select.parts.push_back(std::move(one));
        }
        d.parts.push_back(std::move(select));
      } else if (d.kind != XmlDrawing::Kind::Element) {
        skipped(c, "not part of a case the emulator draws");
      } else if (c.name == "Position") {
        if (auto p = real(c, "X", -XmlMaxSide, XmlMaxSide, d.x))
          return p;
        if (auto p = real(c, "Y", -XmlMaxSide, XmlMaxSide, d.y))
          return p;
      } else if (c.name == "Visible") {
        if (auto p = code(c, d.visible))
          return p;
      } else if (c.name == "Shift") {
        scaleX_ = scaleY_ = 0;
        if (auto p = value(c, d.shift, false))
          return p;
        d.scaleX = scaleX_;
        d.scaleY = scaleY_;
      } else if (c.name == "Rotate") {
        if (auto p = value(c, d.rotate, true))
          return p;
      } else {
        skipped(c, "the emulator draws <Element> with <Position>, <Visible>, <Image>, "
                   "<Select>, <Shift>, <Rotate> and <Text>");
      }
    }
    return std::nullopt;
  }
  std::optional<XmlGaugeError> element(const XmlNode &n, std::vector<XmlDrawing> &out) {
    XmlDrawing d{.kind = XmlDrawing::Kind::Element, .line = n.line};
    if (auto p = parts(n, d))
      return p;
    out.push_back(std::move(d));
    return std::nullopt;
  }
  // A whole number attribute within [min, max].
  std::optional<XmlGaugeError> integer(const XmlNode &n, std::string_view key, int min, int max,
                                       std::optional<int> &out) {
    const auto *text = n.attribute(key);
    if (!text)
      return std::nullopt;
    const auto value = parseNumber(*text);
    const auto exact = value ? exactInteger(*value, min, max) : std::nullopt;
    if (!exact)
      return problem(n, std::string(key) + "=\"" + *text + "\" of <" + n.name +
                            "> is not a whole number from " + std::to_string(min) + " to " +
                            std::to_string(max));
    out = static_cast<int>(*exact);
    return std::nullopt;
  }
  std::optional<XmlGaugeError> size(const XmlNode &n) {
    std::optional<int> x, y;
    if (auto p = integer(n, "X", 1, XmlMaxSide, x))
      return p;
    if (auto p = integer(n, "Y", 1, XmlMaxSide, y))
      return p;
    if (!x || !y)
      return problem(n, "<Size> needs X and Y");
    gauge_.width = *x;
    gauge_.height = *y;
    return std::nullopt;
  }
  // Code with each @Name replaced by its macro's text, and the macros that
  // text names by theirs, blanks around it trimmed.
  std::optional<std::string> expand(const XmlNode &n, std::string_view code, XmlGaugeError &error) {
    std::string out;
    std::vector<std::string_view> within;
    if (!expandInto(n.line, code, within, out, error))
      return std::nullopt;
    if (out.size() > MaxCodeBytes) {
      error = problem(n, "code longer than " + std::to_string(MaxCodeBytes) + " bytes" +
                             (code.find('@') != std::string_view::npos ? " with its macros" : ""));
      return std::nullopt;
    }
    const auto first = out.find_first_not_of(" \t\r\n");
    const auto last = out.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
  }
  // Appends `code`, its macros expanded, to `out`; `within` holds the
  // macros whose text this is, outermost first. False with `error` set
  // (at `line`, that of the code or of the macro whose text it is) for a
  // name no macro has, a macro that names itself through others, or macros
  // nested past MaxMacroDepth; it stops once `out` passes MaxCodeBytes.
  bool expandInto(int line, std::string_view code, std::vector<std::string_view> &within,
                  std::string &out, XmlGaugeError &error) {
    for (size_t i = 0; i < code.size(); ++i) {
      if (code[i] != '@') {
        out += code[i];
        continue;
      }
      size_t end = i + 1;
      while (end < code.size() && macroChar(code[end]))
        ++end;
      const std::string_view name = code.substr(i + 1, end - i - 1);
      i = end - 1;
      const auto it = macros_.find(name);
      const std::string inMacro =
          within.empty() ? "" : " in <Macro Name=\"" + std::string(within.back()) + "\">";
      if (it == macros_.end()) {
        error = {gauge_.file, line,
                 "no <Macro Name=\"" + std::string(name) + "\"> for @" + std::string(name) +
                     inMacro};
        return false;
      }
      if (std::find(within.begin(), within.end(), name) != within.end()) {
        std::string chain;
        for (const std::string_view m : within)
          chain += "@" + std::string(m) + " ";
        error = {gauge_.file, it->second.line,
                 "<Macro Name=\"" + std::string(name) + "\"> names itself: " + chain + "@" +
                     std::string(name)};
        return false;
      }
      if (within.size() >= MaxMacroDepth) {
        error = {gauge_.file, line,
                 "macros nest more than " + std::to_string(MaxMacroDepth) + " deep at @" +
                     std::string(name) + inMacro};
        return false;
      }
      within.push_back(it->first);
      const bool expanded = expandInto(it->second.line, it->second.text, within, out, error);
      within.pop_back();
      if (!expanded)
        return false;
      if (out.size() > MaxCodeBytes)
        return true; // too long: expand() says so
    }
    return true;
  }
  std::optional<XmlGaugeError> click(const XmlNode &n, XmlArea &a) {
    XmlClick c{.line = n.line};
    const std::string kinds = n.attribute("Kind") ? *n.attribute("Kind") : "LeftSingle";
    size_t at = 0;
    while (at <= kinds.size()) {
      const size_t plus = std::min(kinds.find('+', at), kinds.size());
      const std::string_view word = std::string_view(kinds).substr(at, plus - at);
      const auto kind = findMouseKind(word);
      if (!kind) {
        std::vector<std::string_view> names;
        for (const auto &k : MouseKinds)
          names.push_back(k.name);
        return problem(n,
                       "unknown click kind '" + std::string(word) + "'" + choiceHint(word, names));
      }
      c.kinds |= static_cast<uint32_t>(*kind);
      at = plus + 1;
    }
    XmlGaugeError error;
    auto code = expand(n, n.text, error);
    if (!code)
      return error;
    if (const auto *event = n.attribute("Event")) {
      if (event->empty() || !std::all_of(event->begin(), event->end(), macroChar))
        return problem(n, "Event=\"" + *event + "\" is not an event name");
      *code += (code->empty() ? "" : " ") + ("(>K:" + *event + ")");
    }
    checkNames(n, *code);
    c.code = std::move(*code);
    a.clicks.push_back(std::move(c));
    return std::nullopt;
  }
  // An area (or the mouse section, the whole gauge) and the areas in it.
  std::optional<XmlGaugeError> area(const XmlNode &n, XmlArea a, int depth) {
    if (gauge_.areas.size() >= XmlMaxAreas)
      return problem(n, "more than " + std::to_string(XmlMaxAreas) + " areas");
    const size_t index = gauge_.areas.size();
    gauge_.areas.push_back(a);
    for (const auto &child : n.children) {
      const XmlNode &c = *child;
      XmlArea &self = gauge_.areas[index];
      if (c.name == "Area") {
        XmlArea inner{.depth = depth + 1, .line = c.line};
        std::optional<int> left, top, width, height, right, bottom;
        for (auto [key, out] : {std::pair{"Left", &left},
                                {"Top", &top},
                                {"Width", &width},
                                {"Height", &height},
                                {"Right", &right},
                                {"Bottom", &bottom}})
          if (auto p = integer(c, key, 0, XmlMaxSide, *out))
            return p;
        if (width && right)
          return problem(c, "<Area> takes Width or Right, not both");
        if (height && bottom)
          return problem(c, "<Area> takes Height or Bottom, not both");
        const int x0 = left.value_or(0), y0 = top.value_or(0);
        const int x1 = right ? *right : width ? x0 + *width : self.width;
        const int y1 = bottom ? *bottom : height ? y0 + *height : self.height;
        if (x1 < x0 || y1 < y0)
          return problem(c, "<Area> ends before it starts");
        inner.x = self.x + x0;
        inner.y = self.y + y0;
        inner.width = x1 - x0;
        inner.height = y1 - y0;
        if (auto p = area(c, inner, depth + 1))
          return p;
      } else if (c.name == "Cursor") {
        const auto *type = c.attribute("Type");
        const std::string t = type ? *type : "";
        if (std::find(std::begin(XmlCursorTypes), std::end(XmlCursorTypes), t) ==
            std::end(XmlCursorTypes)) {
          const std::vector<std::string_view> names(std::begin(XmlCursorTypes),
                                                    std::end(XmlCursorTypes));
          return problem(c, "unknown cursor Type=\"" + t + "\"" + choiceHint(t, names));
        }
        self.cursor = t;
      } else if (c.name == "Tooltip" || c.name == "Help") {
        if (const auto *id = c.attribute("ID")) {
          const auto value = parseNumber(*id);
          const auto exact = value ? exactInteger(*value, 1, UINT32_MAX) : std::nullopt;
          if (exact)
            self.tooltipId = static_cast<uint32_t>(*exact);
          else
            self.tooltip = *id; // a named text of the host: shown by its name
        } else {
          XmlGaugeError error;
          auto text = expand(c, c.text, error);
          if (!text)
            return error;
          self.tooltip = std::move(*text);
        }
      } else if (c.name == "Visible") {
        XmlGaugeError error;
        auto code = expand(c, c.text, error);
        if (!code)
          return error;
        checkNames(c, *code);
        self.visible = std::move(*code);
      } else if (c.name == "Click") {
        if (auto p = click(c, self))
          return p;
      } else {
        return problem(c, "<" + c.name +
                              "> is not part of a mouse section (expected <Area>, "
                              "<Cursor>, <Tooltip>, <Help>, <Visible> or <Click>)");
      }
    }
    return std::nullopt;
  }

  XmlGauge &gauge_;
  struct Macro {
    std::string text;
    int line;
  };
  std::map<std::string, Macro, std::less<>> macros_;
  std::set<std::string, std::less<>> warned_; // kinds skipped
  std::set<std::string, std::less<>> checked_; // references whose names were looked at
  size_t said_ = 0;                            // notes of unknown names
  double scaleX_ = 0, scaleY_ = 0;            // the Scale a <Shift> gives
};

} // namespace

std::span<const MouseKindName> mouseKindNames() { return MouseKinds; }

std::string_view mouseKindName(MouseKind kind) {
  for (const auto &k : MouseKinds)
    if (k.kind == kind)
      return k.name;
  return {};
}

std::optional<MouseKind> findMouseKind(std::string_view name) {
  for (const auto &k : MouseKinds)
    if (k.name == name)
      return k.kind;
  return std::nullopt;
}

Expected<XmlGauge, XmlGaugeError> parseXmlGauge(std::string_view text, std::string_view file) {
  if (text.size() > XmlMaxFileBytes)
    return Unexpected(XmlGaugeError{std::string(file), 0,
                                    "larger than " + std::to_string(XmlMaxFileBytes) + " bytes"});
  if (text.find('\0') != std::string_view::npos)
    return Unexpected(XmlGaugeError{std::string(file), 0, "a NUL byte: not a text file"});
  auto root = readXml(text, file);
  if (!root)
    return Unexpected(root.error());
  XmlGauge gauge;
  gauge.file = std::string(file);
  if (auto problem = Builder(gauge).build(**root))
    return Unexpected(*problem);
  return gauge;
}

} // namespace korvane
