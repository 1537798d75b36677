/*
 * Reads the two numbers of a window's place or size line and works out how numbers are written
 * back. readScreenPair cuts the value at its comma, has screenNumber check and convert each half,
 * and picks one form for the pair. The count of decimals written travels with each number, so that
 * a caller can weigh it against screenDecimals before formatting with screenNumberText. The
 * functions share no state.
 */
#include "emulator/panel/panel_screen.h"

#include "emulator/panel/panel_config.h"

#include <charconv>
#include <cmath>

namespace korvane {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number: [+-]DIGITS[.DIGITS] or [+-].DIGITS, and its decimals.
std::optional<std::pair<double, int>> screenNumber(std::string_view text) {
  text = panelTrim(text);
  std::string_view digits = text;
  // Only `digits` loses the sign; `text` keeps it, as the rebuilt number takes its minus from
  // there.
  if (digits.starts_with('+') || digits.starts_with('-'))
    digits.remove_prefix(1);
  const size_t point = digits.find('.');
  const std::string_view whole = digits.substr(0, point);
  const std::string_view part =
      point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
  // True for an empty string, so that ".5" passes with no whole part; "." and "5." are refused by
  // the size checks.
  const auto allDigits = [](std::string_view s) {
    for (const char c : s)
      if (!isDigit(c))
        return false;
    return true;
  };
  // Long enough for any screen; longer is no number a person wrote.
  if (whole.size() + part.size() == 0 || whole.size() > 9 || part.size() > 12 ||
      !allDigits(whole) || !allDigits(part) || (point != std::string_view::npos && part.empty()))
    return std::nullopt;
  // from_chars takes no '+' and no bare ".5": the number is rebuilt.
  const std::string plain = (text.starts_with('-') ? "-" : "") +
                            std::string(whole.empty() ? "0" : whole) +
                            (part.empty() ? "" : "." + std::string(part));
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (error != std::errc() || end != plain.data() + plain.size())
    return std::nullopt;
  return std::pair{value, static_cast<int>(part.size())};
}

bool isFraction(double v) { return v >= ScreenFractionLeast && v <= ScreenFractionMost; }

} // namespace

std::optional<ScreenPair> readScreenPair(std::string_view value) {
  value = panelTrim(value);
  // One trailing comma is dropped, no more: "1,2,3" still fails, as its second half "2,3" is not
  // all digits.
  if (value.ends_with(','))
    value = panelTrim(value.substr(0, value.size() - 1));
  const size_t comma = value.find(',');
  if (comma == std::string_view::npos)
    return std::nullopt;
  const auto x = screenNumber(value.substr(0, comma));
  const auto y = screenNumber(value.substr(comma + 1));
  if (!x || !y)
    return std::nullopt;
  // One number out of range makes both pixels: "0.5,300" is Pixels, while "1,2" is Fraction.
  return ScreenPair{.form = isFraction(x->first) && isFraction(y->first) ? ScreenForm::Fraction
                                                                         : ScreenForm::Pixels,
                    .x = x->first,
                    .y = y->first,
                    .xDecimals = x->second,
                    .yDecimals = y->second};
}

std::string screenNumberText(double value, int decimals) {
  // Room for the largest double in full, as a refusal may show one.
  char text[512];
  // A number that does not fit the buffer gives an empty string.
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string out(text, error == std::errc() ? end : text);
  if (out.starts_with('-') && out.find_first_not_of("-0.") == std::string::npos)
    out.erase(0, 1); // "-0.000" is "0.000"
  return out;
}

int screenDecimals(double value) {
  for (int decimals = 0; decimals < ScreenMaxDecimals; ++decimals) {
    // Numbers of a screen are below 10^4: a double holds them to 10^-12.
    const double scale = std::pow(10.0, decimals);
    // For 0.42: 0 decimals give 0, 1 gives 0.4, 2 give 0.42, so the answer is 2.
    if (std::fabs(std::round(value * scale) / scale - value) < 1e-9)
      return decimals;
  }
  return ScreenMaxDecimals;
}

} // namespace korvane
