#include "gauges/common/format.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace {

// Appends to a bounded buffer while counting the full length.
struct TextSink {
  char *buffer;
  int capacity; // characters, excluding the NUL
  int length;   // characters the whole text needs

  void Put(char c) {
    if (length < capacity)
      buffer[length] = c;
    ++length;
  }
  void Repeat(char c, int count) {
    for (int i = 0; i < count; ++i)
      Put(c);
  }
};

struct Conversion {
  bool leftAlign = false;
  bool zeroPad = false;
  int width = 0;
  int precision = -1;
};

// Writes `body` (of `bodyLength` characters, after an optional sign) padded
// to the conversion's width.
void PutPadded(TextSink &out, const Conversion &conversion, const char *sign, const char *body,
               int bodyLength) {
  const int signLength = static_cast<int>(std::strlen(sign));
  const int padding = conversion.width - signLength - bodyLength;
  if (!conversion.leftAlign && !conversion.zeroPad)
    out.Repeat(' ', padding);
  for (const char *s = sign; *s; ++s)
    out.Put(*s);
  if (!conversion.leftAlign && conversion.zeroPad)
    out.Repeat('0', padding);
  for (int i = 0; i < bodyLength; ++i)
    out.Put(body[i]);
  if (conversion.leftAlign)
    out.Repeat(' ', padding);
}

// Decimal digits of an unsigned 128-bit value, most significant first.
int Digits(unsigned __int128 value, char *digits) {
  char reversed[40];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < count; ++i)
    digits[i] = reversed[count - 1 - i];
  return count;
}

void PutInteger(TextSink &out, const Conversion &conversion, int value) {
  const bool negative = value < 0;
  const unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(-static_cast<int64_t>(value))
               : static_cast<unsigned __int128>(value);
  char digits[40];
  const int count = Digits(magnitude, digits);
  PutPadded(out, conversion, negative ? "-" : "", digits, count);
}

void PutString(TextSink &out, const Conversion &conversion, const char *text) {
  if (text == nullptr)
    text = "(null)";
  Conversion plain = conversion;
  plain.zeroPad = false;
  PutPadded(out, plain, "", text, static_cast<int>(std::strlen(text)));
}

// Decimal text of a finite non-negative double's integer part when the value
// is an integer of 2^64 or more: repeated doubling in base 10^9.
int LargeIntegerDigits(uint64_t mantissa, int exponent, char *digits) {
  uint32_t limbs[40] = {}; // little-endian base 10^9; 360 digits > 309
  int used = 1;
  uint64_t m = mantissa;
  for (int i = 0; m != 0; ++i, m /= 1000000000u) {
    limbs[i] = static_cast<uint32_t>(m % 1000000000u);
    used = i + 1;
  }
  for (int e = 0; e < exponent; ++e) {
    uint32_t carry = 0;
    for (int i = 0; i < used; ++i) {
      const uint64_t doubled = static_cast<uint64_t>(limbs[i]) * 2 + carry;
      limbs[i] = static_cast<uint32_t>(doubled % 1000000000u);
      carry = static_cast<uint32_t>(doubled / 1000000000u);
    }
    if (carry != 0)
      limbs[used++] = carry;
  }
  int count = 0;
  for (int i = used - 1; i >= 0; --i) {
    char group[9];
    uint32_t limb = limbs[i];
    for (int k = 8; k >= 0; --k, limb /= 10)
      group[k] = static_cast<char>('0' + limb % 10);
    int start = 0;
    if (i == used - 1)
      while (start < 8 && group[start] == '0')
        ++start;
    for (int k = start; k < 9; ++k)
      digits[count++] = group[k];
  }
  return count;
}

void PutFixed(TextSink &out, const Conversion &conversion, double value) {
  const int precision = conversion.precision < 0 ? 6 : (conversion.precision > 9 ? 9 : conversion.precision);
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const char *sign = negative ? "-" : "";
  Conversion plain = conversion;
  if (biased == 0x7FF) {
    plain.zeroPad = false;
    PutPadded(out, plain, sign, fraction != 0 ? "nan" : "inf", 3);
    return;
  }
  // value = mantissa * 2^exponent exactly.
  const uint64_t mantissa = biased == 0 ? fraction : (fraction | (uint64_t{1} << 52));
  const int exponent = (biased == 0 ? 1 : biased) - 1075;

  char digits[400];
  int count;
  if (exponent >= 0) {
    // An integer: its exact digits, then zeros after the point.
    count = exponent <= 74 ? Digits(static_cast<unsigned __int128>(mantissa) << exponent, digits)
                           : LargeIntegerDigits(mantissa, exponent, digits);
    for (int i = 0; i < precision; ++i)
      digits[count++] = '0';
  } else {
    // Scale by 10^precision (below 2^83 in all) and shift right by -exponent,
    // rounding the exact remainder to nearest, ties to even.
    unsigned __int128 scaled = mantissa;
    for (int i = 0; i < precision; ++i)
      scaled *= 10;
    const int shift = -exponent;
    unsigned __int128 quotient = 0;
    if (shift < 128) {
      quotient = scaled >> shift;
      const unsigned __int128 remainder = scaled - (quotient << shift);
      const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
      if (remainder > half || (remainder == half && (quotient & 1) != 0))
        ++quotient;
    }
    count = Digits(quotient, digits);
  }
  // Place the point `precision` digits from the right, with at least one
  // digit before it.
  char body[410];
  int length = 0;
  if (count <= precision) {
    body[length++] = '0';
    body[length++] = '.';
    for (int i = count; i < precision; ++i)
      body[length++] = '0';
    for (int i = 0; i < count; ++i)
      body[length++] = digits[i];
  } else {
    for (int i = 0; i < count; ++i) {
      if (precision > 0 && count - i == precision)
        body[length++] = '.';
      body[length++] = digits[i];
    }
  }
  PutPadded(out, plain, sign, body, length);
}

} // namespace

int FormatText(char *buffer, int maxLength, const char *format, ...) {
  if (maxLength < 0)
    maxLength = 0;
  TextSink out{buffer, maxLength, 0};
  va_list args;
  va_start(args, format);
  for (const char *p = format; *p; ++p) {
    if (*p != '%') {
      out.Put(*p);
      continue;
    }
    ++p;
    Conversion conversion;
    for (;; ++p) {
      if (*p == '-')
        conversion.leftAlign = true;
      else if (*p == '0')
        conversion.zeroPad = true;
      else
        break;
    }
    while (*p >= '0' && *p <= '9')
      conversion.width = conversion.width * 10 + (*p++ - '0');
    if (*p == '.') {
      ++p;
      conversion.precision = 0;
      while (*p >= '0' && *p <= '9')
        conversion.precision = conversion.precision * 10 + (*p++ - '0');
    }
    switch (*p) {
    case 'd':
      PutInteger(out, conversion, va_arg(args, int));
      break;
    case 's':
      PutString(out, conversion, va_arg(args, const char *));
      break;
    case 'f':
      PutFixed(out, conversion, va_arg(args, double));
      break;
    case '%':
      out.Put('%');
      break;
    default: // an unknown conversion or a format ending in '%' ends the text
      va_end(args);
      buffer[out.length < maxLength ? out.length : maxLength] = '\0';
      return out.length;
    }
  }
  va_end(args);
  buffer[out.length < maxLength ? out.length : maxLength] = '\0';
  return out.length;
}
