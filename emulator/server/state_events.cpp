#include "emulator/server/state_events.h"

#include "emulator/server/json.h"

#include <algorithm>
#include <map>
#include <optional>

namespace korvane {

void appendEvent(std::string &out, std::string_view name, std::string_view data) {
  out += "event: ";
  out += name;
  out += "\ndata: ";
  out += data;
  out += "\n\n";
}

std::string snapshotEvents(const EventSnapshot *from, const EventSnapshot &to,
                           std::string_view clock, std::string_view log) {
  static const EventSnapshot Nothing;
  const EventSnapshot &sent = from ? *from : Nothing;
  std::string out;

  std::string changedMembers;
  for (const auto &[name, text] : to.members) {
    const auto it =
        std::ranges::find(sent.members, name, &std::pair<std::string, std::string>::first);
    if (it != sent.members.end() && it->second == text)
      continue;
    changedMembers += ",\"" + name + "\":" + text;
  }
  if (log != "[]")
    changedMembers += ",\"log\":" + std::string(log);
  if (!changedMembers.empty())
    appendEvent(out, "state", "{" + (std::string(clock) + changedMembers).substr(1) + "}");

  bool sameIds = to.controls.size() == sent.controls.size();
  for (size_t i = 0; sameIds && i < to.controls.size(); ++i)
    sameIds = to.controls[i].first == sent.controls[i].first;
  std::map<std::string_view, std::string_view> byId;
  if (!sameIds)
    for (const auto &[id, json] : sent.controls)
      byId.emplace(id, json);
  std::string changed;
  for (size_t i = 0; i < to.controls.size(); ++i) {
    const auto &[id, json] = to.controls[i];
    std::optional<std::string_view> before;
    if (sameIds)
      before = sent.controls[i].second;
    else if (const auto it = byId.find(id); it != byId.end())
      before = it->second;
    if (before != json)
      changed += (changed.empty() ? "" : ",") + json;
  }
  if (!sameIds || !changed.empty()) {
    JsonWriter ids;
    if (sameIds) {
      ids.null();
    } else {
      ids.beginArray();
      for (const auto &control : to.controls)
        ids.value(control.first);
      ids.endArray();
    }
    appendEvent(out, "controls", "{\"ids\":" + ids.text() + ",\"changed\":[" + changed + "]}");
  }
  return out;
}

} // namespace korvane
