#include "emulator/cockpit/xml_reader.h"

#include <algorithm>
#include <optional>

namespace korvane {

namespace {

class Reader {
public:
  Reader(std::string_view text, std::string_view file) : text_(text), file_(file) {}

  Expected<std::unique_ptr<XmlNode>, XmlGaugeError> document() {
    skipProlog();
    if (failed_)
      return Unexpected(error_);
    if (at_ >= text_.size() || text_[at_] != '<')
      return fail("expected the <Gauge> element");
    auto root = element(0);
    if (failed_)
      return Unexpected(error_);
    skipMisc();
    if (failed_)
      return Unexpected(error_);
    if (at_ < text_.size())
      return fail("text after the end of <" + root->name + ">");
    return root;
  }

private:
  Unexpected<XmlGaugeError> fail(std::string text) {
    if (!failed_)
      error_ = {std::string(file_), line_, std::move(text)};
    failed_ = true;
    return Unexpected(error_);
  }
  void advance(size_t n) {
    for (size_t i = 0; i < n && at_ < text_.size(); ++i, ++at_)
      if (text_[at_] == '\n')
        ++line_;
  }
  bool lookingAt(std::string_view s) const { return text_.substr(at_).starts_with(s); }
  void skipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
      advance(1);
  }
  // Skips up to and past `end`; fails when it never comes.
  void skipPast(std::string_view end, std::string_view what) {
    const size_t found = text_.find(end, at_);
    if (found == std::string_view::npos) {
      fail("unclosed " + std::string(what));
      return;
    }
    advance(found + end.size() - at_);
  }
  void skipMisc() {
    for (;;) {
      skipBlanks();
      if (lookingAt("<!--"))
        skipPast("-->", "comment");
      else if (lookingAt("<?"))
        skipPast("?>", "processing instruction");
      else
        return;
      if (failed_)
        return;
    }
  }
  void skipProlog() {
    if (lookingAt("\xEF\xBB\xBF"))
      advance(3);
    for (;;) {
      skipMisc();
      if (failed_ || !lookingAt("<!DOCTYPE"))
        return;
      skipPast(">", "<!DOCTYPE");
    }
  }
  static bool nameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
  }
  std::string name() {
    const size_t start = at_;
    while (at_ < text_.size() && nameChar(text_[at_]))
      advance(1);
    return std::string(text_.substr(start, at_ - start));
  }
  // Replaces &lt; &gt; &amp; &quot; &apos; &#N; &#xN; in raw text.
  std::optional<std::string> entities(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      const size_t semi = raw.find(';', i);
      if (semi == std::string_view::npos || semi - i > 10)
        return std::nullopt;
      const std::string_view e = raw.substr(i + 1, semi - i - 1);
      static const std::pair<std::string_view, char> Named[] = {
          {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
      const auto named = std::find_if(std::begin(Named), std::end(Named),
                                      [&](const auto &n) { return n.first == e; });
      if (named != std::end(Named)) {
        out += named->second;
      } else if (e.starts_with('#') && e.size() > 1) {
        const bool hex = e[1] == 'x' || e[1] == 'X';
        uint32_t code = 0;
        const std::string_view digits = e.substr(hex ? 2 : 1);
        if (digits.empty())
          return std::nullopt;
        for (char c : digits) {
          const int d = c >= '0' && c <= '9'          ? c - '0'
                        : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                      : -1;
          if (d < 0 || code > 0x10FFFF)
            return std::nullopt;
          code = code * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        }
        if (code == 0 || code > 0x7F)
          return std::nullopt; // the code and names the emulator reads are ASCII
        out += static_cast<char>(code);
      } else {
        return std::nullopt;
      }
      i = semi;
    }
    return out;
  }
  std::unique_ptr<XmlNode> element(int depth) {
    auto node = std::make_unique<XmlNode>();
    node->line = line_;
    if (depth >= XmlMaxDepth) {
      fail("tags nest more than " + std::to_string(XmlMaxDepth) +
           " deep, counting every tag from <Gauge> in (<Image> and <Area> too)");
      return node;
    }
    if (++nodes_ > XmlMaxNodes) {
      fail("more than " + std::to_string(XmlMaxNodes) + " elements");
      return node;
    }
    advance(1); // <
    node->name = name();
    if (node->name.empty()) {
      fail("expected an element name after <");
      return node;
    }
    for (;;) {
      skipBlanks();
      if (at_ >= text_.size()) {
        fail("unclosed <" + node->name + ">");
        return node;
      }
      if (lookingAt("/>")) {
        advance(2);
        return node;
      }
      if (text_[at_] == '>') {
        advance(1);
        break;
      }
      std::string key = name();
      if (key.empty()) {
        fail("unexpected '" + std::string(1, text_[at_]) + "' in <" + node->name + ">");
        return node;
      }
      skipBlanks();
      if (at_ >= text_.size() || text_[at_] != '=') {
        fail("expected = after " + key + " in <" + node->name + ">");
        return node;
      }
      advance(1);
      skipBlanks();
      if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) {
        fail("expected a quoted value for " + key);
        return node;
      }
      const char quote = text_[at_];
      const size_t close = text_.find(quote, at_ + 1);
      if (close == std::string_view::npos) {
        fail("unclosed value of " + key);
        return node;
      }
      auto value = entities(text_.substr(at_ + 1, close - at_ - 1));
      if (!value) {
        fail("an entity in the value of " + key +
             " that is not &lt; &gt; &amp; &quot; &apos; "
             "or an ASCII &#N;");
        return node;
      }
      if (node->attribute(key)) {
        fail(key + " given twice in <" + node->name + ">");
        return node;
      }
      node->attributes.emplace_back(std::move(key), std::move(*value));
      advance(close + 1 - at_);
    }
    // Content up to </name>.
    for (;;) {
      if (at_ >= text_.size()) {
        fail("<" + node->name + "> is not closed");
        return node;
      }
      if (lookingAt("</")) {
        advance(2);
        const std::string closing = name();
        skipBlanks();
        if (closing != node->name || at_ >= text_.size() || text_[at_] != '>') {
          fail("expected </" + node->name + ">");
          return node;
        }
        advance(1);
        return node;
      }
      if (lookingAt("<!--")) {
        skipPast("-->", "comment");
      } else if (lookingAt("<![CDATA[")) {
        advance(9);
        const size_t end = text_.find("]]>", at_);
        if (end == std::string_view::npos) {
          fail("unclosed CDATA");
          return node;
        }
        node->text.append(text_.substr(at_, end - at_));
        advance(end + 3 - at_);
      } else if (lookingAt("<?")) {
        skipPast("?>", "processing instruction");
      } else if (text_[at_] == '<') {
        node->children.push_back(element(depth + 1));
      } else {
        const size_t end = std::min(text_.find('<', at_), text_.size());
        auto text = entities(text_.substr(at_, end - at_));
        if (!text) {
          fail("an entity that is not &lt; &gt; &amp; &quot; &apos; or an ASCII &#N;");
          return node;
        }
        node->text += *text;
        advance(end - at_);
      }
      if (failed_)
        return node;
    }
  }

  std::string_view text_, file_;
  size_t at_ = 0;
  int line_ = 1;
  size_t nodes_ = 0;
  bool failed_ = false;
  XmlGaugeError error_;
};

} // namespace

Expected<std::unique_ptr<XmlNode>, XmlGaugeError> readXml(std::string_view text,
                                                          std::string_view file) {
  return Reader(text, file).document();
}

} // namespace korvane
