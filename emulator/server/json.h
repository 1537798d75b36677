// JSON for the preview server's API: request bodies read with nlohmann-json
// into plain values, bounded, and a writer for answers.
//
//   auto body = parseJson(R"({"id": "var:23", "value": 118.3})");
//   if (!body) return badRequest(body.error().text);   // "at byte 12: syntax error ..."
//   const JsonValue *value = body->member("value");    // null when absent
//
//   JsonWriter json;
//   json.beginObject().key("cycle").value(12).key("running").value(true).endObject();
//   json.text();                                        // {"cycle":12,"running":true}
//
// The reader takes RFC 8259 JSON, as nlohmann-json reads it: one value,
// blanks around it, strings in well-formed UTF-8 with every escape (\u pairs
// become UTF-8), numbers as doubles. It refuses what could make trouble:
// nesting deeper than MaxJsonDepth (stopped as it opens, before anything
// deeper is built), numbers a double cannot hold (1e999), control characters
// in strings, unpaired surrogates. An error names the byte where reading
// stopped and nlohmann-json's reason. The writer writes well-formed UTF-8
// text as it is ("Škoda" stays "Škoda"), control characters escaped, and
// each byte that is no part of a well-formed character as the character of
// its value (\u00XX), as trace lines show a module's bytes: an answer is
// UTF-8 whatever the text held. Non-finite numbers are written as strings,
// so that an answer shows a value as the trace shows it.
#pragma once

#include "emulator/support/expected.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

constexpr int MaxJsonDepth = 16;

struct JsonMember;

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<JsonValue> items;    // Array
  std::vector<JsonMember> members; // Object, in the order of the text

  // The member of an object with this name (the last, if it repeats); null
  // when there is none or this is no object.
  const JsonValue *member(std::string_view name) const;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

struct JsonError {
  std::string text; // "at byte 12: expected ':' after a member name"
};

Expected<JsonValue, JsonError> parseJson(std::string_view text);

// The members of an object as JsonWriter wrote it, in order: each name (as
// written, between its quotes) and its value's text. Empty for text that
// is no object.
std::vector<std::pair<std::string_view, std::string_view>> writtenMembers(std::string_view object);

class JsonWriter {
public:
  JsonWriter &beginObject();
  JsonWriter &endObject();
  JsonWriter &beginArray();
  JsonWriter &endArray();
  JsonWriter &key(std::string_view name);
  JsonWriter &value(std::string_view text);
  JsonWriter &value(const char *text) { return value(std::string_view(text)); }
  JsonWriter &value(double number);
  JsonWriter &value(int64_t number);
  JsonWriter &value(uint64_t number);
  JsonWriter &value(int number) { return value(static_cast<int64_t>(number)); }
  JsonWriter &value(bool flag);
  JsonWriter &null();
  // key(name), then value(v).
  template <typename T> JsonWriter &field(std::string_view name, const T &v) {
    key(name);
    return value(v);
  }

  const std::string &text() const { return out_; }

private:
  void separate();
  std::string out_;
  std::vector<bool> hasItems_; // per open object or array
  bool afterKey_ = false;
};

} // namespace korvane
