#include "emulator/server/json.h"

#include "emulator/trace.h"

#include <charconv>
#include <cmath>

namespace korvane {

const JsonValue *JsonValue::member(std::string_view name) const {
  const JsonValue *found = nullptr;
  for (const JsonMember &m : members)
    if (m.name == name)
      found = &m.value;
  return found;
}

namespace {

class Reader {
public:
  explicit Reader(std::string_view text) : text_(text) {}

  Expected<JsonValue, JsonError> document() {
    JsonValue value;
    if (!readValue(value, 0))
      return Unexpected(JsonError{std::move(error_)});
    skipBlanks();
    if (pos_ != text_.size()) {
      fail("text after the value");
      return Unexpected(JsonError{std::move(error_)});
    }
    return value;
  }

private:
  bool fail(std::string_view what) {
    if (error_.empty())
      error_ = "at byte " + std::to_string(pos_) + ": " + std::string(what);
    return false;
  }

  void skipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word)
      return fail("unknown word");
    pos_ += word.size();
    return true;
  }

  bool readValue(JsonValue &value, int depth) {
    skipBlanks();
    if (pos_ >= text_.size())
      return fail("expected a value");
    switch (text_[pos_]) {
    case '{':
      return readObject(value, depth + 1);
    case '[':
      return readArray(value, depth + 1);
    case '"':
      value.kind = JsonValue::Kind::String;
      return readString(value.string);
    case 't':
      value.kind = JsonValue::Kind::Bool;
      value.boolean = true;
      return literal("true");
    case 'f':
      value.kind = JsonValue::Kind::Bool;
      return literal("false");
    case 'n':
      value.kind = JsonValue::Kind::Null;
      return literal("null");
    default:
      value.kind = JsonValue::Kind::Number;
      return readNumber(value.number);
    }
  }

  bool readObject(JsonValue &value, int depth) {
    if (depth > MaxJsonDepth)
      return fail("nested deeper than " + std::to_string(MaxJsonDepth) + " levels");
    value.kind = JsonValue::Kind::Object;
    ++pos_; // '{'
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == '}')
      return ++pos_, true;
    while (true) {
      skipBlanks();
      if (pos_ >= text_.size() || text_[pos_] != '"')
        return fail("expected a member name in double quotes");
      JsonMember member;
      if (!readString(member.name))
        return false;
      skipBlanks();
      if (pos_ >= text_.size() || text_[pos_] != ':')
        return fail("expected ':' after a member name");
      ++pos_;
      if (!readValue(member.value, depth))
        return false;
      value.members.push_back(std::move(member));
      skipBlanks();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == '}')
        return ++pos_, true;
      return fail("expected ',' or '}' in an object");
    }
  }

  bool readArray(JsonValue &value, int depth) {
    if (depth > MaxJsonDepth)
      return fail("nested deeper than " + std::to_string(MaxJsonDepth) + " levels");
    value.kind = JsonValue::Kind::Array;
    ++pos_; // '['
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == ']')
      return ++pos_, true;
    while (true) {
      JsonValue item;
      if (!readValue(item, depth))
        return false;
      value.items.push_back(std::move(item));
      skipBlanks();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == ']')
        return ++pos_, true;
      return fail("expected ',' or ']' in an array");
    }
  }

  // JSON's number grammar, checked before from_chars reads it (which would
  // take "1." or "01" too).
  bool readNumber(double &number) {
    const size_t start = pos_;
    auto digits = [&] {
      const size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
        ++pos_;
      return pos_ - from;
    };
    if (pos_ < text_.size() && text_[pos_] == '-')
      ++pos_;
    const size_t intStart = pos_;
    const size_t intDigits = digits();
    if (intDigits == 0)
      return pos_ = start, fail("expected a value");
    if (intDigits > 1 && text_[intStart] == '0')
      return fail("a number may not start with 0");
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (digits() == 0)
        return fail("expected digits after the point");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-'))
        ++pos_;
      if (digits() == 0)
        return fail("expected digits in the exponent");
    }
    const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, number);
    if (error != std::errc() || end != text_.data() + pos_ || !std::isfinite(number))
      return pos_ = start, fail("the number does not fit a double");
    return true;
  }

  bool hex4(uint32_t &code) {
    if (pos_ + 4 > text_.size())
      return fail("expected four hex digits after \\u");
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      code <<= 4;
      if (c >= '0' && c <= '9')
        code |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        code |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        code |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return fail("expected four hex digits after \\u");
    }
    return true;
  }

  static void appendUtf8(std::string &out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool escape(std::string &out) {
    if (pos_ >= text_.size())
      return fail("the text ends inside a string");
    const char c = text_[pos_++];
    switch (c) {
    case '"':
      out += '"';
      return true;
    case '\\':
      out += '\\';
      return true;
    case '/':
      out += '/';
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'u':
      break;
    default:
      return --pos_, fail("unknown escape in a string");
    }
    uint32_t code = 0;
    if (!hex4(code))
      return false;
    if (code >= 0xDC00 && code <= 0xDFFF)
      return fail("a low surrogate without its high one");
    if (code >= 0xD800 && code <= 0xDBFF) {
      uint32_t low = 0;
      if (text_.substr(pos_, 2) != "\\u")
        return fail("a high surrogate without its low one");
      pos_ += 2;
      if (!hex4(low))
        return false;
      if (low < 0xDC00 || low > 0xDFFF)
        return fail("a high surrogate without its low one");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(out, code);
    return true;
  }

  bool readString(std::string &out) {
    ++pos_; // '"'
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '"')
        return ++pos_, true;
      if (static_cast<unsigned char>(c) < 0x20)
        return fail("a control character in a string");
      ++pos_;
      if (c == '\\') {
        if (!escape(out))
          return false;
      } else {
        out += c;
      }
    }
    return fail("the text ends inside a string");
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string error_;
};

} // namespace

Expected<JsonValue, JsonError> parseJson(std::string_view text) { return Reader(text).document(); }

void JsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasItems_.empty()) {
    if (hasItems_.back())
      out_ += ',';
    hasItems_.back() = true;
  }
}

JsonWriter &JsonWriter::beginObject() {
  separate();
  out_ += '{';
  hasItems_.push_back(false);
  return *this;
}

JsonWriter &JsonWriter::endObject() {
  out_ += '}';
  hasItems_.pop_back();
  return *this;
}

JsonWriter &JsonWriter::beginArray() {
  separate();
  out_ += '[';
  hasItems_.push_back(false);
  return *this;
}

JsonWriter &JsonWriter::endArray() {
  out_ += ']';
  hasItems_.pop_back();
  return *this;
}

JsonWriter &JsonWriter::key(std::string_view name) {
  separate();
  appendQuotedText(out_, name);
  out_ += ':';
  afterKey_ = true;
  return *this;
}

JsonWriter &JsonWriter::value(std::string_view text) {
  separate();
  appendQuotedText(out_, text);
  return *this;
}

JsonWriter &JsonWriter::value(double number) {
  separate();
  appendJsonNumber(out_, number);
  return *this;
}

JsonWriter &JsonWriter::value(int64_t number) {
  separate();
  out_ += std::to_string(number);
  return *this;
}

JsonWriter &JsonWriter::value(uint64_t number) {
  separate();
  out_ += std::to_string(number);
  return *this;
}

JsonWriter &JsonWriter::value(bool flag) {
  separate();
  out_ += flag ? "true" : "false";
  return *this;
}

JsonWriter &JsonWriter::null() {
  separate();
  out_ += "null";
  return *this;
}

} // namespace korvane
