// The preview server's JSON: what the reader takes from request bodies,
// what it refuses, and what the writer gives.
#include "emulator/server/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace korvane {
namespace {

TEST(Json, ReadsObjectsOfEveryKindOfValue) {
  const auto value = parseJson(
      R"( {"id": "var:23", "value": -118.5e0, "on": true, "off": false, "none": null,
           "list": [1, [2], {}], "nested": {"x": 3}} )");
  ASSERT_TRUE(value) << value.error().text;
  ASSERT_EQ(value->kind, JsonValue::Kind::Object);
  EXPECT_EQ(value->member("id")->string, "var:23");
  EXPECT_EQ(value->member("value")->number, -118.5);
  EXPECT_TRUE(value->member("on")->boolean);
  EXPECT_EQ(value->member("off")->kind, JsonValue::Kind::Bool);
  EXPECT_FALSE(value->member("off")->boolean);
  EXPECT_EQ(value->member("none")->kind, JsonValue::Kind::Null);
  ASSERT_EQ(value->member("list")->items.size(), 3u);
  EXPECT_EQ(value->member("list")->items[1].items[0].number, 2);
  EXPECT_EQ(value->member("nested")->member("x")->number, 3);
  EXPECT_EQ(value->member("absent"), nullptr);
  EXPECT_EQ(value->member("id")->member("x"), nullptr); // not an object
}

TEST(Json, TheLastOfRepeatedMembersCounts) {
  const auto value = parseJson(R"({"x": 1, "x": 2})");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->member("x")->number, 2);
}

TEST(Json, StringEscapesBecomeUtf8) {
  const auto value = parseJson(R"(["a\"b\\c\/\n\t", "\u00e9\u20ac", "\ud83d\ude00"])");
  ASSERT_TRUE(value) << value.error().text;
  EXPECT_EQ(value->items[0].string, "a\"b\\c/\n\t");
  EXPECT_EQ(value->items[1].string, "\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(value->items[2].string, "\xF0\x9F\x98\x80");
}

struct Refused {
  const char *text;
  const char *error;
};

TEST(Json, RefusesMalformedTextWithWhereAndWhy) {
  const Refused cases[] = {
      {"", "at byte 0: expected a value"},
      {"{", "at byte 1: expected a member name in double quotes"},
      {R"({"a" 1})", "at byte 5: expected ':' after a member name"},
      {R"({"a": 1,})", "at byte 8: expected a member name in double quotes"},
      {R"({"a": 1 "b": 2})", "at byte 8: expected ',' or '}' in an object"},
      {"[1 2]", "at byte 3: expected ',' or ']' in an array"},
      {"[1,]", "at byte 3: expected a value"},
      {"{} {}", "at byte 3: text after the value"},
      {"tru", "at byte 0: unknown word"},
      {"01", "at byte 2: a number may not start with 0"},
      {"1.", "at byte 2: expected digits after the point"},
      {"1e", "at byte 2: expected digits in the exponent"},
      {"+1", "at byte 0: expected a value"},
      {".5", "at byte 0: expected a value"},
      {"1e999", "at byte 0: the number does not fit a double"},
      {"-1e400", "at byte 0: the number does not fit a double"},
      {"NaN", "at byte 0: expected a value"},
      {"\"abc", "at byte 4: the text ends inside a string"},
      {"\"a\tb\"", "at byte 2: a control character in a string"},
      {R"("\x")", "at byte 2: unknown escape in a string"},
      {R"("\u12G4")", "at byte 6: expected four hex digits after \\u"},
      {R"("\ud83d")", "at byte 7: a high surrogate without its low one"},
      {R"("\ude00")", "at byte 7: a low surrogate without its high one"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto value = parseJson(cases[i].text);
    ASSERT_FALSE(value) << "case " << i << ": " << cases[i].text;
    EXPECT_EQ(value.error().text, cases[i].error) << "case " << i << ": " << cases[i].text;
  }
}

TEST(Json, RefusesNestingDeeperThanTheLimit) {
  const std::string deepEnough = std::string(MaxJsonDepth, '[') + std::string(MaxJsonDepth, ']');
  EXPECT_TRUE(parseJson(deepEnough));
  // A hostile body of a million brackets ends at the limit, not in a stack overflow.
  const auto tooDeep = parseJson(std::string(1000000, '['));
  ASSERT_FALSE(tooDeep);
  EXPECT_EQ(tooDeep.error().text, "at byte 16: nested deeper than 16 levels");
}

TEST(Json, WriterSeparatesItemsAndQuotesText) {
  JsonWriter json;
  json.beginObject()
      .key("text")
      .value("say \"hi\"\n")
      .key("list")
      .beginArray()
      .value(1)
      .value(2.5)
      .value(true)
      .null()
      .endArray()
      .key("empty")
      .beginObject()
      .endObject()
      .key("nan")
      .value(std::nan(""))
      .key("big")
      .value(uint64_t{18446744073709551615u})
      .endObject();
  EXPECT_EQ(json.text(), R"({"text":"say \"hi\"\u000a","list":[1,2.5,true,null],"empty":{},)"
                         R"("nan":"NaN","big":18446744073709551615})");
  // What it writes, it reads back.
  const auto back = parseJson(json.text());
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(back->member("text")->string, "say \"hi\"\n");
}

} // namespace
} // namespace korvane
