#include "emulator/panel/panel_file.h"

#include "emulator/panel/folder_files.h"
#include "emulator/panel/panel_config.h"
#include "emulator/support/files.h"
#include "emulator/support/shown_path.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace korvane {
namespace {

void appendUtf8(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void appendUtf16(std::string &out, uint32_t unit, bool big) {
  const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
  out.push_back(big ? high : low);
  out.push_back(big ? low : high);
}

} // namespace

Expected<PanelFile, std::string> readPanelFile(const std::filesystem::path &path) {
  auto bytes = readInputFile(path, PanelMaxFileBytes, InputKind::RegularFile);
  if (!bytes)
    return Unexpected(bytes.error());
  return decodePanelFile(std::move(*bytes), PathStyle::of(path.string()).show(path));
}

Expected<PanelFile, std::string> decodePanelFile(std::string bytes, std::string_view name) {
  const bool little = bytes.starts_with("\xFF\xFE"), big = bytes.starts_with("\xFE\xFF");
  if (!little && !big)
    return PanelFile{std::move(bytes), PanelEncoding::Bytes};
  const std::string encoding = little ? "UTF-16 (little-endian)" : "UTF-16 (big-endian)";
  const auto broken = [&](size_t at, std::string_view what) {
    return Unexpected(std::string(name) + ": the file is " + encoding + ", " + std::string(what) +
                      " at byte " + std::to_string(at) + ": save it again as UTF-8 or UTF-16");
  };
  if (bytes.size() % 2 != 0)
    return broken(bytes.size() - 1, "cut short in the middle of a character");
  const auto unit = [&](size_t at) {
    const auto a = static_cast<uint8_t>(bytes[at]), b = static_cast<uint8_t>(bytes[at + 1]);
    return static_cast<uint32_t>(little ? a | b << 8 : b | a << 8);
  };
  std::string text;
  text.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size(); at += 2) {
    uint32_t c = unit(at);
    if (c >= 0xDC00 && c <= 0xDFFF)
      return broken(at, "with half a character");
    if (c >= 0xD800 && c <= 0xDBFF) {
      const uint32_t next = at + 2 < bytes.size() ? unit(at + 2) : 0;
      if (next < 0xDC00 || next > 0xDFFF)
        return broken(at, "with half a character");
      c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
      at += 2;
    }
    appendUtf8(text, c);
  }
  return PanelFile{std::move(text), little ? PanelEncoding::Utf16LittleEndian
                                           : PanelEncoding::Utf16BigEndian};
}

std::string encodePanelText(std::string_view text, PanelEncoding encoding) {
  if (encoding == PanelEncoding::Bytes)
    return std::string(text);
  const bool big = encoding == PanelEncoding::Utf16BigEndian;
  std::string out;
  out.reserve(text.size() * 2);
  // The text is what decodePanelFile made, with edits of ASCII: UTF-8 that
  // decodes.
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<uint8_t>(text[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length && at + i < text.size(); ++i)
      c = c << 6 | (static_cast<uint8_t>(text[at + i]) & 0x3F);
    at += length;
    if (c >= 0x10000) {
      appendUtf16(out, 0xD800 + ((c - 0x10000) >> 10), big);
      appendUtf16(out, 0xDC00 + ((c - 0x10000) & 0x3FF), big);
    } else {
      appendUtf16(out, c, big);
    }
  }
  return out;
}

std::optional<Expected<std::filesystem::path, std::string>>
panelAlias(std::string_view text, const std::filesystem::path &file) {
  std::string section, alias;
  bool windows = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    line = line.substr(0, std::min(line.size(), panelCommentStart(line)));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
      line.remove_prefix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
      line.remove_suffix(1);
    if (line.starts_with('[')) {
      section = panelName(line.substr(1, line.find(']') - 1));
      windows = windows || section.starts_with("window") || section.starts_with("vcockpit");
    } else if (const size_t equals = line.find('='); section == "fltsim" &&
                                                     equals != std::string_view::npos &&
                                                     panelName(line.substr(0, equals)) == "alias") {
      alias = std::string(line.substr(equals + 1));
      while (!alias.empty() && std::isspace(static_cast<unsigned char>(alias.front())))
        alias.erase(0, 1);
    }
  }
  if (windows || alias.empty())
    return std::nullopt;
  std::vector<std::string> parts;
  for (size_t at = 0; at <= alias.size();) {
    const size_t slash = std::min(alias.find_first_of("\\/", at), alias.size());
    if (slash > at)
      parts.push_back(alias.substr(at, slash - at));
    at = slash + 1;
  }
  const PathStyle style = PathStyle::of(file.string());
  const std::string said =
      style.show(file) + " is no panel of its own but an [fltsim] alias=" + alias;
  if (parts.empty() || std::ranges::any_of(parts, [](const std::string &p) { return p == ".."; }))
    return Unexpected(said + ", which names no folder of aircraft");
  parts.push_back("panel.cfg");
  // Two folders above the panel's, reached from its name as given, so
  // that the panel found is named as the user named this one (relative
  // stays relative).
  const auto up = [](const std::filesystem::path &folder) {
    const auto last = folder.filename();
    return folder.empty() || last == "." || last == ".." ? folder / ".." : folder.parent_path();
  };
  const std::filesystem::path kind = up(up(file.parent_path()));
  auto found = findInFolder(kind, parts, "folder of aircraft", nullptr, style);
  if (!found)
    return Unexpected(said + ": " + found.error().text);
  return *found;
}

} // namespace korvane
