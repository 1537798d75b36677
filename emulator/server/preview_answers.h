// The answers of the preview's request handlers, and the checked members
// of request bodies: a missing member, one of another type and a number out
// of range are each a 400 answer with a sentence.
//
//   auto x = integer(body, "x", 0, width - 1);   // "\"x\" must be a whole number from 0 to 599,
//   not 600" if (!x) return x.error(); return ok();                                 // {"ok": true}
#pragma once

#include "emulator/server/json.h"
#include "emulator/server/preview.h"
#include "emulator/support/expected.h"
#include "emulator/support/number_text.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

inline PreviewResponse failure(int status, std::string_view text) {
  JsonWriter json;
  json.beginObject().field("error", text).endObject();
  return {.status = status, .body = json.text()};
}

inline PreviewResponse ok(std::string_view report = {}) {
  JsonWriter json;
  json.beginObject().field("ok", true);
  if (!report.empty())
    json.field("report", report);
  json.endObject();
  return {.body = json.text()};
}

inline Expected<const JsonValue *, PreviewResponse>
member(const JsonValue &body, std::string_view name, JsonValue::Kind kind, std::string_view what) {
  const JsonValue *value = body.member(name);
  if (!value)
    return Unexpected(failure(400, "missing \"" + std::string(name) + "\""));
  if (value->kind != kind)
    return Unexpected(failure(400, "\"" + std::string(name) + "\" must be " + std::string(what)));
  return value;
}

inline Expected<int64_t, PreviewResponse> integer(const JsonValue &body, std::string_view name,
                                                  int64_t min, int64_t max) {
  auto value = member(body, name, JsonValue::Kind::Number, "a number");
  if (!value)
    return Unexpected(value.error());
  const auto whole = exactInteger((*value)->number, min, max);
  if (!whole)
    return Unexpected(failure(400, "\"" + std::string(name) + "\" must be a whole number from " +
                                       std::to_string(min) + " to " + std::to_string(max) +
                                       ", not " + formatNumber((*value)->number)));
  return *whole;
}

constexpr size_t MaxNameBytes = 64; // a section, key or gauge name in a request

// A name member of a request: printable ASCII, short.
inline Expected<std::string, PreviewResponse> nameMember(const JsonValue &body,
                                                         std::string_view name) {
  auto value = member(body, name, JsonValue::Kind::String, "a text");
  if (!value)
    return Unexpected(value.error());
  const std::string &text = (*value)->string;
  if (text.empty() || text.size() > MaxNameBytes ||
      !std::ranges::all_of(text, [](char c) { return c >= 0x20 && c < 0x7f; }))
    return Unexpected(failure(400, "\"" + std::string(name) + "\" must be a name of 1 to " +
                                       std::to_string(MaxNameBytes) + " printable characters"));
  return text;
}

// A control as the state lists it, as JSON.
std::string controlJson(const Control &control);

// A frame box as GET /api/window/N.rgba and the event stream send it.
Bytes frameBoxBytes(const PreviewSession::FrameBox &box);

} // namespace korvane
