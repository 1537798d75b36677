#include "emulator/server/json.h"

#include "emulator/core/trace.h"
#include "emulator/support/printable_text.h"

#include <nlohmann/json.hpp>

namespace korvane {

const JsonValue *JsonValue::member(std::string_view name) const {
  const JsonValue *found = nullptr;
  for (const JsonMember &m : members)
    if (m.name == name)
      found = &m.value;
  return found;
}

namespace {

using Json = nlohmann::ordered_json; // members in the order of the text

// Thrown by the parse's callback to stop a body at a limit.
struct Limit {
  std::string text;
};

// Bytes of the body that the reason quotes, control and non-ASCII bytes as
// \xNN.
std::string shown(std::string_view text) { return printableText(text); }

// "[json.exception.parse_error.101] parse error at line 1, column 6: syntax
// error ..." as "at byte 5: syntax error ...".
std::string describe(const Json::exception &e) {
  std::string_view what = e.what();
  if (const size_t bracket = what.find("] "); bracket != std::string_view::npos)
    what.remove_prefix(bracket + 2);
  const auto *parse = dynamic_cast<const Json::parse_error *>(&e);
  if (!parse)
    return shown(what);
  if (const size_t colon = what.find(": "); colon != std::string_view::npos)
    what.remove_prefix(colon + 2);
  return "at byte " + std::to_string(parse->byte > 0 ? parse->byte - 1 : 0) + ": " + shown(what);
}

JsonValue converted(const Json &json) {
  JsonValue value;
  switch (json.type()) {
  case Json::value_t::boolean:
    value.kind = JsonValue::Kind::Bool;
    value.boolean = json.get<bool>();
    break;
  case Json::value_t::number_integer:
  case Json::value_t::number_unsigned:
  case Json::value_t::number_float:
    value.kind = JsonValue::Kind::Number;
    value.number = json.get<double>();
    break;
  case Json::value_t::string:
    value.kind = JsonValue::Kind::String;
    value.string = json.get_ref<const std::string &>();
    break;
  case Json::value_t::array:
    value.kind = JsonValue::Kind::Array;
    for (const Json &item : json)
      value.items.push_back(converted(item));
    break;
  case Json::value_t::object:
    value.kind = JsonValue::Kind::Object;
    for (const auto &[name, member] : json.items())
      value.members.push_back({name, converted(member)});
    break;
  default:
    break; // null; a parse gives no other kind
  }
  return value;
}

// The length of the well-formed UTF-8 sequence of a character other than
// ASCII at the start of `text` (RFC 3629: no overlong forms, no surrogates,
// nothing past U+10FFFF); 0 when none starts there.
size_t utf8Length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF; // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high)
    return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF)
      return 0;
  return length;
}

// A JSON string of `text`: well-formed UTF-8 as it is; quotes, backslashes,
// control characters and DEL escaped; and each byte that begins no
// well-formed character as the character of its value (\u00XX), as trace
// lines show a module's bytes, so that the answer is UTF-8 whatever it holds.
void appendJsonText(std::string &out, std::string_view text) {
  static constexpr char Hex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += text[i++];
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += text[i++];
    } else if (const size_t length = byte >= 0x80 ? utf8Length(text.substr(i)) : 0) {
      out.append(text, i, length);
      i += length;
    } else {
      out += "\\u00";
      out += Hex[byte >> 4];
      out += Hex[byte & 0xF];
      ++i;
    }
  }
  out += '"';
}

} // namespace

Expected<JsonValue, JsonError> parseJson(std::string_view text) {
  // The callback sees every object and array as it opens, at its depth
  // from 0: a body nested too deep stops there, before it is built.
  const auto bounded = [](int depth, Json::parse_event_t event, Json &) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= MaxJsonDepth)
      throw Limit{"nested deeper than " + std::to_string(MaxJsonDepth) + " levels"};
    return true;
  };
  try {
    return converted(Json::parse(text, bounded));
  } catch (const Limit &limit) {
    return Unexpected(JsonError{limit.text});
  } catch (const Json::exception &e) {
    return Unexpected(JsonError{describe(e)});
  }
}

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
  appendJsonText(out_, name);
  out_ += ':';
  afterKey_ = true;
  return *this;
}

JsonWriter &JsonWriter::value(std::string_view text) {
  separate();
  appendJsonText(out_, text);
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

std::vector<std::pair<std::string_view, std::string_view>> writtenMembers(std::string_view object) {
  std::vector<std::pair<std::string_view, std::string_view>> members;
  if (object.size() < 2 || object.front() != '{' || object.back() != '}')
    return members;
  // Past a string that starts at `at` (its opening quote): where it ends.
  const auto stringEnd = [&](size_t at) {
    for (++at; at < object.size() && object[at] != '"'; ++at)
      if (object[at] == '\\')
        ++at;
    return at + 1;
  };
  size_t at = 1;
  while (at < object.size() - 1 && object[at] == '"') {
    const size_t nameEnd = stringEnd(at);
    const std::string_view name = object.substr(at + 1, nameEnd - at - 2);
    if (nameEnd >= object.size() || object[nameEnd] != ':')
      return {};
    const size_t start = nameEnd + 1;
    size_t end = start;
    for (int depth = 0; end < object.size() - 1; ++end) {
      const char c = object[end];
      if (c == '"') {
        end = stringEnd(end) - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        --depth;
      } else if (c == ',' && depth == 0) {
        break;
      }
    }
    members.emplace_back(name, object.substr(start, end - start));
    at = end + 1;
  }
  return members;
}

} // namespace korvane
