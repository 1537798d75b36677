// The preview's front door: which requests it answers (its own address,
// its own page) and which handler answers each path. The handlers are
// Preview's members in the files beside this one: preview_state.cpp (the
// state, as the page polls it when it cannot have the event stream),
// preview_events.cpp (the event stream), preview_frames.cpp (window frames),
// preview_inputs.cpp (controls, clicks, hovers, runs and scenarios),
// preview_layout.cpp (layout edits, the inspector), preview_reload.cpp (files
// read again) and preview_cycle.cpp (sessions and the cycle thread).
#include "emulator/server/preview.h"

#include "emulator/server/json.h"
#include "emulator/server/preview_answers.h"
#include "emulator/server/web_assets.h"
#include "emulator/support/no_case.h"

#include <algorithm>

namespace korvane {

void Preview::listening(const std::string &address, int port,
                        const std::vector<std::string> &names) {
  const std::string suffix = ":" + std::to_string(port);
  std::string own = address;
  std::transform(own.begin(), own.end(), own.begin(), lowerAscii);
  if (own.find(':') != std::string::npos)
    own = "[" + own + "]"; // an IPv6 address, as a URL writes it
  hosts_.clear();
  std::vector<std::string> all{"127.0.0.1", "localhost", "[::1]", own};
  all.insert(all.end(), names.begin(), names.end());
  for (const std::string &name : all) {
    hosts_.push_back(name + suffix);
    if (port == 80)
      hosts_.push_back(name); // a browser leaves out the default port
  }
}

bool Preview::ownHost(const std::string &host) const {
  return std::ranges::any_of(hosts_,
                             [&](const std::string &own) { return equalNoCase(own, host); });
}

bool Preview::fromOwnPage(const PreviewRequest &request) {
  if (!request.fetchSite.empty() && !equalNoCase(request.fetchSite, "same-origin") &&
      !equalNoCase(request.fetchSite, "none"))
    return false;
  if (!request.origin.empty() || request.referer.empty())
    return true;
  // The Referer's origin: scheme, host and port, before the path.
  const std::string own = (request.tls ? "https://" : "http://") + request.host;
  return startsWithNoCase(request.referer, own) &&
         (request.referer.size() == own.size() || request.referer[own.size()] == '/' ||
          request.referer[own.size()] == '?' || request.referer[own.size()] == '#');
}

std::optional<PreviewResponse> Preview::refusal(const PreviewRequest &request) const {
  // A page of another site may reach a loopback port, or rebind its own
  // name to this machine: only requests for the preview's own address,
  // from its own page or from no page at all, get an answer.
  if (!ownHost(request.host))
    return failure(403, "the preview answers requests for its own address only (http://" +
                            (hosts_.empty() ? std::string("127.0.0.1") : hosts_.front()) + "/)");
  if (!request.origin.empty() &&
      !equalNoCase(request.origin, (request.tls ? "https://" : "http://") + request.host))
    return failure(403, "requests must come from the preview's own page");
  // A browser that leaves out Origin still says where a request comes
  // from: the API and every POST answer the preview's own page, or a
  // person's own address bar, only. A link from another site to the page
  // itself is followed.
  const bool isGet = request.method == "GET" || request.method == "HEAD";
  if ((!isGet || request.path.starts_with("/api/")) && !fromOwnPage(request))
    return failure(403, "requests must come from the preview's own page");
  return std::nullopt;
}

void Preview::changed() {
  ++changeCount_;
  ++shownCount_;
  changes_.notify_all();
}

void Preview::mayHaveChanged() {
  ++changeCount_;
  if (streamsOpen_.use_count() == 1) { // no stream open: none to spare a look
    ++shownCount_;
    frameEvents_.clear(); // nor a frame to keep for one
    return;
  }
  const auto before = snapshot_;
  refreshSnapshot();
  if (noteShownVersions() || snapshot_ != before) {
    ++shownCount_;
    changes_.notify_all();
  }
}

bool Preview::noteShownVersions() {
  if (shownSession_ != resets_) { // another session's frames count from their own start
    shownSession_ = resets_;
    shownVersions_.clear();
  }
  bool changedAny = shownVersions_.size() != session_->windowCount();
  shownVersions_.resize(session_->windowCount());
  for (size_t w = 0; w < shownVersions_.size(); ++w)
    if (const uint64_t version = session_->frameVersion(w); version != shownVersions_[w]) {
      shownVersions_[w] = version;
      changedAny = true;
    }
  return changedAny;
}

PreviewResponse Preview::handle(const PreviewRequest &request) {
  if (auto refused = refusal(request))
    return *refused;
  const bool isGet = request.method == "GET" || request.method == "HEAD";
  if (isGet && request.path.starts_with("/api/window/"))
    return window(request); // takes the lock itself, to encode outside it
  std::lock_guard lock(mutex_);
  if (!session_)
    return failure(503, "the preview has not started");
  if (request.path.starts_with("/api/")) {
    if (request.method == "POST") {
      PreviewResponse answer = post(request);
      changed();
      return answer;
    }
    if (!isGet)
      return failure(405, "the API answers GET and POST");
    if (request.path == "/api/state")
      return state(request);
    if (request.path == "/api/inspect")
      return inspect(request);
    if (request.path == "/api/watch")
      return watch();
    if (request.path == "/api/spots")
      return spots(request);
    if (request.path == "/api/layout")
      return layout();
    if (request.path == "/api/panel.cfg")
      return panelFile();
    if (request.path == "/api/session.scenario")
      return {.contentType = "text/plain; charset=utf-8",
              .body = session_->recording(),
              .disposition = "attachment; filename=\"session.scenario\""};
    return failure(404, "no such API path");
  }
  const WebAsset *asset = findWebAsset(request.path);
  if (!asset)
    return failure(404, "no such file: the page's files are built into the program");
  if (!isGet)
    return failure(405, "the page's files answer GET");
  return {.contentType = std::string(asset->type), .body = std::string(asset->body)};
}

PreviewResponse Preview::post(const PreviewRequest &request) {
  layoutAnswer_.reset(); // every edit of the layout is a POST
  auto body = parseJson(request.body);
  if (!body)
    return failure(400, "the body is no JSON: " + body.error().text);
  if (body->kind != JsonValue::Kind::Object)
    return failure(400, "the body must be a JSON object");
  const std::string &path = request.path;
  if (path == "/api/run")
    return run(*body);
  if (path == "/api/scenario")
    return scenario(*body);
  if (path == "/api/flightgear")
    return flightgear(*body);
  if (path.starts_with("/api/layout/"))
    return layoutEdit(std::string_view(path).substr(std::string_view("/api/layout/").size()),
                      *body);
  if (path != "/api/control" && path != "/api/click" && path != "/api/hover")
    return failure(404, "no such API path");
  if (session_->stopped())
    return failure(409, "the session has " + *session_->stopped() + ": reset it");
  if (path == "/api/hover")
    return hover(*body);
  PreviewResponse answer = path == "/api/control" ? control(*body) : click(*body);
  // What the input changed goes to FlightGear now, not at the next cycle.
  exchangeWithFlightGear();
  return answer;
}

} // namespace korvane
