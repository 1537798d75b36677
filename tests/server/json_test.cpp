// The preview server's JSON: what the reader (nlohmann-json, bounded) takes
// from request bodies, what it refuses and why, and what the writer gives.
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
      {"", "at byte 0: syntax error while parsing value - unexpected end of input; expected '[', "
           "'{', or a literal"},
      {"{", "at byte 1: syntax error while parsing object key - unexpected end of input; expected "
            "string literal"},
      {R"({"a" 1})", "at byte 5: syntax error while parsing object separator - unexpected number "
                     "literal; expected ':'"},
      {R"({"a": 1,})", "at byte 8: syntax error while parsing object key - unexpected '}'; "
                       "expected string literal"},
      {R"({"a": 1 "b": 2})",
       "at byte 10: syntax error while parsing object - unexpected string literal; expected '}'"},
      {"[1 2]",
       "at byte 3: syntax error while parsing array - unexpected number literal; expected ']'"},
      {"[1,]", "at byte 3: syntax error while parsing value - unexpected ']'; expected '[', '{', "
               "or a literal"},
      {"{} {}",
       "at byte 3: syntax error while parsing value - unexpected '{'; expected end of input"},
      {"tru", "at byte 3: syntax error while parsing value - invalid literal; last read: 'tru'"},
      {"01", "at byte 1: syntax error while parsing value - unexpected number literal; expected "
             "end of input"},
      {"1.", "at byte 2: syntax error while parsing value - invalid number; expected digit after "
             "'.'; last read: '1.'"},
      {"1e", "at byte 2: syntax error while parsing value - invalid number; expected '+', '-', or "
             "digit after exponent; last read: '1e'"},
      {"+1", "at byte 0: syntax error while parsing value - invalid literal; last read: '+'"},
      {".5", "at byte 0: syntax error while parsing value - invalid literal; last read: '.'"},
      {"1e999", "number overflow parsing '1e999'"},
      {"-1e400", "number overflow parsing '-1e400'"},
      {"NaN", "at byte 0: syntax error while parsing value - invalid literal; last read: 'N'"},
      {"\"\xff\"", "at byte 1: syntax error while parsing value - invalid string: ill-formed "
                   "UTF-8 byte; last read: '\"\\xff'"}, // not UTF-8, shown escaped
      {"\"abc", "at byte 4: syntax error while parsing value - invalid string: missing closing "
                "quote; last read: '\"abc'"},
      {"\"a\tb\"",
       "at byte 2: syntax error while parsing value - invalid string: control character U+0009 "
       "(HT) must be escaped to \\u0009 or \\t; last read: '\"a<U+0009>'"},
      {R"("\x")", "at byte 2: syntax error while parsing value - invalid string: forbidden "
                  "character after backslash; last read: '\"\\x'"},
      {R"("\u12G4")", "at byte 5: syntax error while parsing value - invalid string: '\\u' must be "
                      "followed by 4 hex digits; last read: '\"\\u12G'"},
      {R"("\ud83d")",
       "at byte 7: syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF "
       "must be followed by U+DC00..U+DFFF; last read: '\"\\ud83d\"'"},
      {R"("\ude00")", "at byte 6: syntax error while parsing value - invalid string: surrogate "
                      "U+DC00..U+DFFF must follow U+D800..U+DBFF; last read: '\"\\ude00'"},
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
  EXPECT_EQ(tooDeep.error().text, "nested deeper than 16 levels");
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

TEST(Json, WriterKeepsUtf8AndEscapesWhatIsNone) {
  const struct {
    const char *text, *written;
  } cases[] = {
      {"\xC5\xA0koda", "\"\xC5\xA0koda\""},                                   // Š: two bytes
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xE2\x82\xAC \xF0\x9F\x98\x80\""}, // three, four
      {"\x7f\x1b[", "\"\\u007f\\u001b[\""},                                   // DEL, ESC
      {"\xff\xfe", "\"\\u00ff\\u00fe\""},                                     // begin no character
      {"\xB0 C", "\"\\u00b0 C\""},        // a Windows-1252 degree sign alone
      {"\xC5", "\"\\u00c5\""},            // a sequence cut short at the end
      {"\xC5k", "\"\\u00c5k\""},          // ... or by a character
      {"\xC0\xAF", "\"\\u00c0\\u00af\""}, // an overlong '/'
      {"\xE0\x80\xAF", "\"\\u00e0\\u0080\\u00af\""},
      {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},            // a surrogate
      {"\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""}, // past U+10FFFF
      {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},             // U+10FFFF itself
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    JsonWriter json;
    json.value(cases[i].text);
    EXPECT_EQ(json.text(), cases[i].written) << "case " << i;
    // Every answer reads back as JSON, which holds well-formed UTF-8 only.
    EXPECT_TRUE(parseJson(json.text())) << "case " << i;
  }
}

} // namespace
} // namespace korvane

namespace korvane {
namespace {

TEST(Json, WrittenMembersAreSplitWhereTheWriterPutThem) {
  JsonWriter json;
  json.beginObject()
      .field("a", 1)
      .field("text", "x,\"}]")
      .key("list")
      .beginArray()
      .value(1)
      .beginObject()
      .field("b", "{")
      .endObject()
      .endArray()
      .key("none")
      .null()
      .field("last", true)
      .endObject();
  const auto members = writtenMembers(json.text());
  const std::vector<std::pair<std::string_view, std::string_view>> expected = {
      {"a", "1"},
      {"text", R"("x,\"}]")"},
      {"list", R"([1,{"b":"{"}])"},
      {"none", "null"},
      {"last", "true"}};
  EXPECT_EQ(members, expected) << json.text();
  for (const std::string_view notObject : {"", "[]", "1", "{"})
    EXPECT_TRUE(writtenMembers(notObject).empty()) << notObject;
  EXPECT_TRUE(writtenMembers("{}").empty());
}

} // namespace
} // namespace korvane
