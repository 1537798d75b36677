#include "emulator/cockpit/xml_drawing.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace korvane {

namespace {

// The most decimals worked out: 10^18 is the largest power of ten a long
// long holds.
constexpr int MaxScaledPlaces = 18;

// "d", "3d", "03d", "f", ".1f", "5.2f", "s": flags 0, width and precision
// of at most two digits each.
bool knownFormat(std::string_view f) {
  if (f.empty())
    return false;
  const char kind = f.back();
  if (kind != 'd' && kind != 'f' && kind != 's')
    return false;
  std::string_view rest = f.substr(0, f.size() - 1);
  const auto digits = [&](size_t most) {
    size_t n = 0;
    while (n < rest.size() && n < most && rest[n] >= '0' && rest[n] <= '9')
      ++n;
    rest.remove_prefix(n);
  };
  digits(2);
  if (!rest.empty() && rest[0] == '.' && kind == 'f') {
    rest.remove_prefix(1);
    digits(2);
  }
  return rest.empty();
}

} // namespace

std::optional<std::vector<XmlTextPiece>> splitXmlString(std::string_view s) {
  std::vector<XmlTextPiece> pieces;
  std::string literal;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%' || i + 1 >= s.size() || s[i + 1] != '(') {
      literal += s[i];
      continue;
    }
    // %( code )%: the code's own parentheses balance.
    size_t at = i + 1;
    int depth = 0;
    for (; at < s.size(); ++at) {
      depth += s[at] == '(' ? 1 : s[at] == ')' ? -1 : 0;
      if (depth == 0)
        break;
    }
    if (at + 1 >= s.size() || s[at + 1] != '%')
      return std::nullopt;
    if (!literal.empty())
      pieces.push_back({std::move(literal)});
    literal.clear();
    XmlTextPiece piece{std::string(s.substr(i + 2, at - i - 2)), true};
    i = at + 1;
    if (i + 1 < s.size() && s[i + 1] == '!') {
      const size_t close = s.find('!', i + 2);
      if (close == std::string_view::npos || !knownFormat(s.substr(i + 2, close - i - 2)))
        return std::nullopt;
      piece.format = std::string(s.substr(i + 2, close - i - 2));
      i = close;
    }
    pieces.push_back(std::move(piece));
  }
  if (!literal.empty())
    pieces.push_back({std::move(literal)});
  return pieces;
}

std::string formatXmlPiece(std::string_view format, double number, const std::string *text) {
  if (text)
    return *text;
  // Read here, not by printf, so that both builds give the same text.
  bool zeros = false;
  size_t width = 0, at = 0;
  int precision = -1;
  const char kind = format.empty() ? 'g' : format.back();
  if (!format.empty() && format[0] == '0')
    zeros = true;
  for (; at + 1 < format.size() && format[at] >= '0' && format[at] <= '9'; ++at)
    width = width * 10 + static_cast<size_t>(format[at] - '0');
  // ".f" without digits is no decimals, as printf reads it.
  if (at + 1 < format.size() && format[at] == '.')
    for (precision = 0, ++at; at + 1 < format.size(); ++at)
      precision = precision * 10 + (format[at] - '0');
  if (kind == 'd')
    precision = 0;
  else if (kind == 'f' && precision < 0)
    precision = 6;
  if (!std::isfinite(number))
    number = 0;
  number = std::clamp(number, -1e15, 1e15);
  const bool negative = number < 0;
  std::string digits;
  if (kind == 'd') {
    digits = std::to_string(static_cast<long long>(std::trunc(std::fabs(number))));
  } else {
    // %g and s: whole numbers as they are, others with up to six decimals.
    // Past MaxScaledPlaces the scaled number would not fit a long long:
    // the places after it are zeros, as far as a double reaches anyway.
    const int wanted = precision >= 0 ? precision : 6;
    const int places = std::min(wanted, MaxScaledPlaces);
    double scale = 1;
    for (int i = 0; i < places; ++i)
      scale *= 10;
    // Kept within what a long long holds once scaled.
    const long long scaled = std::llround(std::min(std::fabs(number) * scale, 9e18));
    const long long whole = scaled / static_cast<long long>(scale);
    std::string fraction =
        places > 0 ? std::to_string(scaled % static_cast<long long>(scale)) : std::string();
    fraction.insert(0, static_cast<size_t>(places) - std::min<size_t>(fraction.size(), places),
                    '0');
    fraction.append(static_cast<size_t>(wanted - places), '0');
    if (precision < 0)
      while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    digits = std::to_string(whole) + (fraction.empty() ? "" : "." + fraction);
  }
  const bool shownNegative = negative && digits.find_first_not_of("0.") != std::string::npos;
  const size_t used = digits.size() + (shownNegative ? 1 : 0);
  const std::string pad = width > used ? std::string(width - used, zeros ? '0' : ' ') : "";
  return zeros ? (shownNegative ? "-" : "") + pad + digits
               : pad + (shownNegative ? "-" : "") + digits;
}

double boundedXmlValue(const XmlValue &value, double number) {
  if (!std::isfinite(number))
    number = 0;
  if (value.minimum)
    number = std::max(number, *value.minimum);
  if (value.maximum)
    number = std::min(number, *value.maximum);
  return number;
}

double interpolateXmlItems(const std::vector<XmlValue::Item> &items, double number,
                           double XmlValue::Item::*of) {
  if (items.empty())
    return 0;
  const bool rising = items.back().value >= items.front().value;
  const auto before = [&](double a, double b) { return rising ? a <= b : a >= b; };
  if (before(number, items.front().value))
    return items.front().*of;
  for (size_t i = 1; i < items.size(); ++i) {
    const XmlValue::Item &a = items[i - 1], &b = items[i];
    if (before(number, b.value)) {
      const double span = b.value - a.value;
      return span == 0 ? b.*of : a.*of + (b.*of - a.*of) * (number - a.value) / span;
    }
  }
  return items.back().*of;
}

} // namespace korvane
