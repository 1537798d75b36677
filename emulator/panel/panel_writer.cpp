#include "emulator/panel/panel_writer.h"

#include "emulator/panel/panel_config.h"

#include <algorithm>
#include <map>
#include <span>
#include <vector>

namespace korvane {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// A field of a gauge line's value: where its text starts and ends (blanks
// around it left out; start == end for an empty field).
struct Field {
  size_t start, end;
};

// The ending of the line that ends at `lineEnd`: LF, CR LF, a CR alone,
// or none for the last line.
std::string_view lineEnding(std::string_view text, size_t lineEnd) {
  if (text.substr(lineEnd, 2) == "\r\n")
    return "\r\n";
  return text.substr(lineEnd, lineEnd < text.size() ? 1 : 0);
}

// The ending an added line takes where the line it follows has none (the
// file's last line): that of the line before, or of the file's first line,
// or LF for a file of one line.
std::string_view endingBefore(std::string_view text, size_t begin) {
  if (begin >= 2 && text.substr(begin - 2, 2) == "\r\n")
    return "\r\n";
  if (begin >= 1 && (text[begin - 1] == '\n' || text[begin - 1] == '\r'))
    return text.substr(begin - 1, 1);
  const size_t end = text.find_first_of("\r\n");
  return end == std::string_view::npos ? "\n" : lineEnding(text, end);
}

} // namespace

namespace {

// The line with the numbers from field `first` on replaced by `values`
// (empty ones kept); fields the line lacks are appended.
Expected<std::string, std::string> rewriteFields(std::string_view line,
                                                 std::span<const std::optional<std::string>> values,
                                                 size_t first, bool gauge) {
  // The value ends where the reader ends it, at its comment.
  const size_t valueEnd = std::min(panelCommentStart(line), line.size());
  const size_t equals = line.substr(0, valueEnd).find('=');
  if (equals == std::string_view::npos)
    return Unexpected(std::string("the line has no '='"));
  std::vector<Field> fields;
  for (size_t at = equals + 1;;) {
    size_t comma = line.find(',', at);
    const size_t stop = comma == std::string_view::npos || comma > valueEnd ? valueEnd : comma;
    size_t start = at, end = stop;
    while (start < end && blank(line[start]))
      ++start;
    while (end > start && blank(line[end - 1]))
      --end;
    fields.push_back({start, end});
    if (stop == valueEnd)
      break;
    at = stop + 1;
  }
  if (gauge && fields.size() < 3)
    return Unexpected(std::string("the line is no KEY=GAUGE, X, Y[, WIDTH[, HEIGHT]]"));

  // The last field to write: a height needs a width before it.
  size_t last = 0;
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i])
      last = i + 1;
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < values.size() && i < last; ++i) {
    const size_t field = i + first; // field 0 of a gauge line is MODULE!GAUGE
    if (field < fields.size()) {
      if (!values[i])
        continue;
      out.append(line.substr(copied, fields[field].start - copied));
      out += *values[i];
      copied = fields[field].end;
      continue;
    }
    // Not in the line: appended after the last field's text.
    const size_t after = fields.back().end;
    out.append(line.substr(copied, after - copied));
    copied = after;
    if (values[i])
      out += ", " + *values[i];
    else
      return Unexpected(std::string("the line gives no width to keep before the new height"));
    fields.push_back({after, after});
  }
  out.append(line.substr(copied));
  return out;
}

std::optional<std::string> numberText(const std::optional<int> &value) {
  return value ? std::optional(std::to_string(*value)) : std::nullopt;
}

} // namespace

Expected<std::string, std::string> rewriteGaugeLine(std::string_view line,
                                                    const GaugePlace &place) {
  const std::optional<std::string> values[4] = {numberText(place.x), numberText(place.y),
                                                numberText(place.width), numberText(place.height)};
  return rewriteFields(line, values, 1, true);
}

Expected<std::string, std::string> rewriteSizeLine(std::string_view line, int width, int height) {
  const std::string numbers[2] = {std::to_string(width), std::to_string(height)};
  return rewriteKeyLine(line, numbers);
}

Expected<std::string, std::string> rewriteKeyLine(std::string_view line,
                                                  std::span<const std::string> numbers) {
  const std::vector<std::optional<std::string>> values(numbers.begin(), numbers.end());
  return rewriteFields(line, values, 0, false);
}

Expected<std::string, std::string> rewritePanel(std::string_view text,
                                                std::span<const LineEdit> edits) {
  // The edits of each line, in the order of the file.
  struct Line {
    size_t end = 0;
    const LineEdit *change = nullptr;
    std::vector<const LineEdit *> additions;
  };
  std::map<size_t, Line> lines; // by where they begin
  for (const LineEdit &e : edits) {
    if (e.begin > e.end || e.end > text.size())
      return Unexpected(std::string("an edit lies outside the file"));
    Line &line = lines[e.begin];
    if ((line.change || !line.additions.empty()) && line.end != e.end)
      return Unexpected(std::string("two edits give one line different ends"));
    line.end = e.end;
    if (!e.added.empty()) {
      line.additions.push_back(&e);
    } else {
      if (line.change)
        return Unexpected(std::string("two edits change the same line"));
      line.change = &e;
    }
  }
  std::string out;
  size_t copied = 0;
  for (const auto &[begin, line] : lines) {
    if (begin < copied)
      return Unexpected(std::string("two edits overlap"));
    out.append(text.substr(copied, begin - copied));
    const std::string_view ending = lineEnding(text, line.end);
    const std::string_view newline = ending.empty() ? endingBefore(text, begin) : ending;
    copied = line.end + ending.size();
    // A removed line with additions is replaced by them.
    const bool removed = line.change && line.change->remove;
    if (removed) {
      for (size_t i = 0; i < line.additions.size(); ++i) {
        out += line.additions[i]->added;
        if (i + 1 < line.additions.size())
          out += newline;
        else
          out += ending;
      }
      continue;
    }
    if (line.change && (line.change->place || !line.change->keyNumbers.empty())) {
      const std::string_view old = text.substr(begin, line.end - begin);
      auto rewritten = line.change->place ? rewriteGaugeLine(old, *line.change->place)
                                          : rewriteKeyLine(old, line.change->keyNumbers);
      if (!rewritten)
        return Unexpected(rewritten.error());
      out += *rewritten;
    } else {
      out.append(text.substr(begin, line.end - begin));
    }
    if (ending.empty()) {
      // The last line, without an ending: the file's own before each addition.
      for (const LineEdit *a : line.additions) {
        out += newline;
        out += a->added;
      }
    } else {
      out += ending;
      for (const LineEdit *a : line.additions) {
        out += a->added;
        out += ending;
      }
    }
  }
  out.append(text.substr(copied));
  return out;
}

} // namespace korvane
