// The page of korvane-panel serve: draws the panel's windows as the
// emulator renders them, offers a control for every input the server lists,
// and sends clicks, hovers and keys to the emulator. Everything it knows
// about the panel comes from /api/state; it knows nothing of any gauge.
// layout.js adds the layout editing, inspector.js the inspector and the
// watch list.
"use strict";

const PollInterval = 1000 / 18; // the host's update rate
const LogLimit = 200;
const ToastTime = 6000;
const MinZoom = 0.1, MaxZoom = 4;
const NarrowScreen = 700; // CSS pixels: a phone held upright, where a window fits the width alone

const page = {
  session: null,   // the server's session number: a reset makes a new one
  panel: "",       // the panel's name, to keep its windows' zoom apart from others'
  logSeq: 0,       // the last log line shown
  windows: [],     // {info, figure, stage, canvas, context, overlay, version, loading, zoom, scale}
  controls: new Map(), // id -> {row, input, output, error, note, control}
  selection: null, // the selection control as last seen
  selected: null,  // the selection as the keys have set it, before the server says
  keySends: 0,     // selection changes sent and not answered yet
  keyChain: Promise.resolve(), // key presses go to the server one after another, in order
  running: true,
  clock: 0,        // counts answers to control changes (sendControl)
  state: null,     // the last state
  controlList: [], // the controls as the server lists them
  editing: false,  // layout mode (layout.js)
  hooks: {windowsBuilt: [], stateShown: [], panelKey: [], updated: [], layoutShown: [], editingSet: []},
};

// ---- Storage: what the page remembers between visits ----

function remembered(key, fallback) {
  try {
    const value = localStorage.getItem(`korvane.${key}`);
    return value === null ? fallback : JSON.parse(value);
  } catch {
    return fallback;
  }
}

function remember(key, value) {
  try {
    localStorage.setItem(`korvane.${key}`, JSON.stringify(value));
  } catch {
    // A browser that keeps nothing: the page works, forgetting.
  }
}

// ---- Requests and their errors ----

async function api(path, body) {
  const response = await fetch(path, {
    method: "POST",
    headers: {"Content-Type": "application/json"},
    body: JSON.stringify(body),
  });
  const answer = await response.json().catch(() => ({error: response.statusText}));
  if (!response.ok)
    throw new Error(answer.error || response.statusText);
  return answer;
}

function toast(text, isError = true) {
  const box = document.createElement("div");
  box.className = `toast${isError ? " error" : ""}`;
  box.setAttribute("role", isError ? "alert" : "status");
  box.textContent = text;
  document.getElementById("toasts").append(box);
  setTimeout(() => box.remove(), ToastTime);
}

// An error shown where it happened and as a toast; `where` is an element
// whose text holds it until the next try.
function showError(where, what, error) {
  const text = `${what}: ${error.message || error}`;
  if (where)
    where.textContent = text;
  toast(text);
  logLine(text);
}

function logLine(text) {
  const list = document.getElementById("log-lines");
  const item = document.createElement("li");
  item.textContent = text;
  list.append(item);
  while (list.children.length > LogLimit)
    list.firstElementChild.remove();
  list.scrollTop = list.scrollHeight;
}

// ---- Windows and their zoom ----

function frameScale(zoom) {
  return Math.min(4, Math.max(1, Math.ceil((window.devicePixelRatio || 1) * zoom)));
}

// The zoom of every window when the whole panel is to fit: the windows
// side by side in the workspace's width, each within the screen's height
// below the panel's top.
function panelZoom() {
  const panel = document.getElementById("panel");
  const gap = 16;
  const width = panel.clientWidth - gap * (page.windows.length - 1);
  const top = panel.getBoundingClientRect().top + window.scrollY;
  const caption = Math.max(0, ...page.windows.map(e => e.figure.querySelector("figcaption").offsetHeight));
  const height = window.innerHeight - top - caption - 16;
  const sumWidth = page.windows.reduce((sum, e) => sum + e.info.width, 0);
  const maxHeight = Math.max(1, ...page.windows.map(e => e.info.height));
  return Math.floor(Math.min(width / Math.max(1, sumWidth), height / maxHeight) * 1000) / 1000;
}

// The zoom a window's setting gives: a number, "width" (the workspace's
// width), "height" (the screen's height below the panel's top), "panel"
// (panelZoom) or "auto" (1, or less to fit the width and the screen's height).
function zoomOf(entry) {
  const setting = entry.setting;
  const panel = document.getElementById("panel");
  const width = Math.max(100, panel.clientWidth);
  const top = panel.getBoundingClientRect().top + window.scrollY;
  const caption = entry.figure.querySelector("figcaption").offsetHeight + 8;
  const height = Math.max(100, window.innerHeight - top - caption - 12);
  let zoom;
  if (typeof setting === "number")
    zoom = setting;
  else if (setting === "width")
    zoom = width / entry.info.width;
  else if (setting === "height")
    zoom = height / entry.info.height;
  else if (setting === "panel")
    zoom = panelZoom();
  else if (window.innerWidth <= NarrowScreen) // a phone: as wide as there is room for; the page scrolls
    zoom = Math.min(1, width / entry.info.width);
  else // at first: the window whole, as wide and as high as there is room for
    zoom = Math.min(1, width / entry.info.width, height / entry.info.height);
  return Math.min(MaxZoom, Math.max(MinZoom, zoom));
}

function applyZoom(entry) {
  const zoom = zoomOf(entry);
  const scale = frameScale(zoom);
  entry.zoom = zoom;
  entry.canvas.style.width = `${entry.info.width * zoom}px`;
  entry.canvas.style.height = `${entry.info.height * zoom}px`;
  entry.stage.style.width = entry.canvas.style.width;
  entry.stage.style.height = entry.canvas.style.height;
  // The caption wraps within the window's width rather than widening it.
  entry.figure.style.width = `${Math.max(entry.info.width * zoom, 150)}px`;
  entry.figure.querySelector(".zoom output").textContent =
    `${Math.round(zoom * 100)}%`;
  if (scale !== entry.scale) {
    entry.scale = scale;
    entry.canvas.width = entry.info.width * scale;
    entry.canvas.height = entry.info.height * scale;
    entry.version = 0; // the next frame comes whole at this scale
    setTimeout(scaleChanged);
  }
  for (const hook of page.hooks.windowsBuilt)
    hook(entry, true);
}

function setZoom(entry, setting) {
  entry.setting = setting;
  remember(`zoom.${page.panel}.${entry.info.name}`, setting);
  applyZoom(entry);
}

// Every window at one zoom, so that the whole panel fits the screen; kept
// so when the screen or the page around the panel changes.
function fitPanel() {
  for (const entry of page.windows)
    setZoom(entry, "panel");
  // The captions wrap anew at the new widths: once more with their heights.
  relayout();
  window.scrollTo(0, 0);
}

// Windows whose zoom follows the screen take it again.
function relayout() {
  for (const entry of page.windows)
    if (typeof entry.setting !== "number")
      applyZoom(entry);
}

function windowPoint(entry, event) {
  const rect = entry.canvas.getBoundingClientRect();
  const x = Math.floor((event.clientX - rect.left) * entry.info.width / rect.width);
  const y = Math.floor((event.clientY - rect.top) * entry.info.height / rect.height);
  return {
    x: Math.min(entry.info.width - 1, Math.max(0, x)),
    y: Math.min(entry.info.height - 1, Math.max(0, y)),
  };
}

// Hovers go one at a time; a newer point replaces one still waiting.
const hovers = {busy: false, next: null};

function hover(request) {
  if (hovers.busy) {
    hovers.next = request;
    return;
  }
  hovers.busy = true;
  api("/api/hover", request.body)
    .then(found => showHover(request, found))
    .catch(() => {})
    .finally(() => {
      hovers.busy = false;
      const next = hovers.next;
      hovers.next = null;
      if (next)
        hover(next);
    });
}

function showHover(request, found) {
  const tooltip = document.getElementById("tooltip");
  if (!request.entry || page.editing) {
    tooltip.hidden = true;
    return;
  }
  request.entry.canvas.style.cursor = found.cursorStyle || "default";
  if (found.text) {
    tooltip.textContent = found.text;
    tooltip.style.left = `${Math.min(request.clientX + 14, window.innerWidth - 200)}px`;
    tooltip.style.top = `${request.clientY + 18}px`;
    tooltip.hidden = false;
  } else {
    tooltip.hidden = true;
  }
}

function zoomButton(text, title, action) {
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = text;
  button.title = title;
  button.addEventListener("click", action);
  return button;
}

function makeWindow(info) {
  const figure = document.createElement("figure");
  figure.className = "window";
  figure.dataset.window = info.name;
  const caption = document.createElement("figcaption");
  const title = document.createElement("span");
  title.textContent = info.kind === "texture" ? info.texture || info.name : info.title || info.name;
  title.title = info.kind === "texture"
    ? `texture ${info.name}, ${info.width} x ${info.height}`
    : `${info.name}, ${info.width} x ${info.height}`;
  const zoom = document.createElement("span");
  zoom.className = "zoom";
  const stage = document.createElement("div");
  stage.className = "stage";
  const canvas = document.createElement("canvas");
  canvas.dataset.window = String(info.index);
  canvas.dataset.version = "0";
  const overlay = document.createElement("div");
  overlay.className = "overlay";
  overlay.dataset.window = String(info.index);
  stage.append(canvas, overlay);
  const entry = {info, figure, stage, canvas, overlay, context: canvas.getContext("2d"),
                 version: 0, loading: false, zoom: 1, scale: 0,
                 setting: remembered(`zoom.${page.panel}.${info.name}`, "auto")};
  const step = factor => () => setZoom(entry, Math.min(MaxZoom, Math.max(MinZoom,
    Math.round(entry.zoom * factor * 20) / 20)));
  zoom.append(zoomButton("−", `Zoom ${info.name} out`, step(1 / 1.25)),
              document.createElement("output"),
              zoomButton("+", `Zoom ${info.name} in`, step(1.25)),
              zoomButton("1:1", `${info.name} at its own size`, () => setZoom(entry, 1)),
              zoomButton("↔", `${info.name} as wide as the panel area`, () => setZoom(entry, "width")),
              zoomButton("↕", `${info.name} as high as the screen`, () => setZoom(entry, "height")));
  caption.append(title, zoom);
  figure.append(caption, stage);

  canvas.addEventListener("mousemove", event => {
    if (page.editing)
      return;
    const point = windowPoint(entry, event);
    hover({entry, clientX: event.clientX, clientY: event.clientY,
           body: {window: info.index, x: point.x, y: point.y}});
  });
  canvas.addEventListener("mouseleave", () => hover({entry: null, body: {}}));
  // The left button's press and release, right clicks and the wheel, as the
  // host gives them to gauges (XML gauges' areas tell them apart): a spring
  // position (a transponder's TST) holds while the button is down. The
  // requests go one after another, so that a release never overtakes its
  // press.
  let sending = Promise.resolve();
  let pressed = false;
  const send = (event, kind) => {
    if (page.editing)
      return;
    const point = windowPoint(entry, event);
    document.getElementById("panel").focus({preventScroll: true});
    const body = {window: info.index, x: point.x, y: point.y};
    if (kind)
      body.kind = kind;
    sending = sending.then(() => api("/api/click", body))
      .catch(error => showError(null, "click", error));
  };
  canvas.addEventListener("mousedown", event => {
    if (event.button !== 0)
      return;
    pressed = true;
    send(event, null);
  });
  const release = event => {
    if (!pressed)
      return;
    pressed = false;
    send(event, "LeftRelease");
  };
  canvas.addEventListener("mouseup", event => {
    if (event.button === 0)
      release(event);
  });
  canvas.addEventListener("mouseleave", release);
  canvas.addEventListener("contextmenu", event => {
    if (page.editing)
      return;
    event.preventDefault();
    send(event, "right");
  });
  canvas.addEventListener("wheel", event => {
    if (page.editing || event.deltaY === 0)
      return;
    event.preventDefault();
    send(event, event.deltaY < 0 ? "WheelUp" : "WheelDown");
  }, {passive: false});
  return entry;
}

// The windows of a fresh session, in the place of the old ones: before the
// outlines of layout mode, with the page scrolled where it was. A window
// as it was (its number, name, kind and size) keeps its elements, so that
// a gesture begun on it goes on; its next frame comes whole. Others are
// made anew.
function buildWindows(windows) {
  const panel = document.getElementById("panel");
  const scrolled = {x: window.scrollX, y: window.scrollY};
  const same = (a, b) => ["index", "name", "kind", "texture", "title", "width", "height"].every(k => a[k] === b[k]);
  const kept = new Set();
  const entries = windows.map(info => {
    const entry = page.windows.find(e => !kept.has(e) && same(e.info, info));
    if (!entry)
      return makeWindow(info);
    kept.add(entry);
    entry.info = info;
    entry.version = 0;
    return entry;
  });
  for (const entry of page.windows)
    if (!kept.has(entry))
      entry.figure.remove();
  // In the session's order, before the outlines; moved only when out of it.
  if (entries.some((entry, i) => panel.children[i] !== entry.figure)) {
    const first = [...panel.children].find(f => !entries.some(e => e.figure === f)) || null;
    for (const entry of entries)
      panel.insertBefore(entry.figure, first);
  }
  page.windows = entries;
  for (const entry of page.windows)
    applyZoom(entry);
  window.scrollTo(scrolled.x, scrolled.y);
}

// Lays a frame box (see /api/window/N.rgba) on its window's canvas; false
// when it was drawn at a scale the window no longer has.
function paintBox(entry, bytes) {
  const words = new DataView(bytes);
  if (bytes.byteLength < 32 || words.getUint32(0, true) !== 0x3146564b) // "KVF1"
    return false;
  const [frameVersion, width, height, x, y, boxWidth, boxHeight] =
    [4, 8, 12, 16, 20, 24, 28].map(offset => words.getUint32(offset, true));
  if (width !== entry.canvas.width || height !== entry.canvas.height)
    return false;
  if (boxWidth > 0 && boxHeight > 0) {
    const pixels = new Uint8ClampedArray(bytes, 32, boxWidth * boxHeight * 4);
    entry.context.putImageData(new ImageData(pixels, boxWidth, boxHeight), x, y);
  }
  entry.version = frameVersion;
  entry.canvas.dataset.version = String(frameVersion);
  return true;
}

// Fetches what changed in a window since the frame it shows, when the
// frames are polled.
async function refreshWindow(entry, version) {
  if (entry.loading || entry.version === version)
    return;
  entry.loading = true;
  try {
    const url = `/api/window/${entry.info.index}.rgba?scale=${entry.scale}&since=${entry.version}`;
    const response = await fetch(url);
    if (response.ok)
      paintBox(entry, await response.arrayBuffer());
  } finally {
    entry.loading = false;
  }
}

// ---- Controls ----

// A control's fields keep what the person set until a state asked for
// after the server took the change: a poll already under way would show
// the value from before it.
function sendControl(id, value, entry) {
  if (entry)
    entry.error.textContent = "";
  if (entry)
    entry.pending = true;
  let refused = false;
  return api("/api/control", {id, value})
    .catch(error => {
      refused = true;
      showError(entry && entry.error, entry ? entry.control.label : id, error);
    })
    .finally(() => {
      if (entry) {
        entry.pending = false;
        entry.settledAt = ++page.clock;
        // Refused, the control is as the last pushed state has it: shown
        // so again. Taken, it shows the value set until a state that came
        // after it: the last pushed one may be from before the change, and
        // showing it would set the field back for a while.
        if (refused && updates.source)
          updateControls(page.controlList, page.clock);
      }
    });
}

function numberInput(control) {
  const input = document.createElement("input");
  input.type = "number";
  input.min = String(control.min);
  input.max = String(control.max);
  input.step = String(control.step);
  input.setAttribute("aria-label", control.label);
  return input;
}

// Choices with short names are a row of buttons, as a rotary switch's
// positions; others a list.
function shortChoices(control) {
  return control.choices.length <= 6 && control.choices.every(c => c.label.length <= 6);
}

function makeControl(control) {
  const row = document.createElement("div");
  row.className = "control";
  row.dataset.id = control.id;
  row.title = control.detail;
  const label = document.createElement("span");
  label.className = "label";
  // A variable's name breaks after its underscores, never inside a word.
  control.label.split(/(?<=_)/).forEach((part, i) => {
    if (i > 0)
      label.append(document.createElement("wbr"));
    label.append(part);
  });
  const unit = document.createElement("span");
  unit.className = "unit";
  unit.textContent = control.unit;
  const output = document.createElement("output");
  output.className = "value";
  const note = document.createElement("div");
  note.className = "note";
  const error = document.createElement("div");
  error.className = "error";
  error.setAttribute("role", "alert");
  const entry = {row, output, error, note, control, input: null, toggle: null, positions: null};

  let field;
  if (control.kind === "choice" && shortChoices(control)) {
    field = document.createElement("span");
    field.className = "positions";
    field.setAttribute("role", "group");
    field.setAttribute("aria-label", control.label);
    entry.positions = [];
    for (const choice of control.choices) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = choice.label;
      button.dataset.value = String(choice.value);
      button.setAttribute("aria-pressed", "false");
      button.addEventListener("click", () => sendControl(control.id, choice.value, entry));
      field.append(button);
      entry.positions.push(button);
    }
  } else if (control.kind === "choice") {
    field = document.createElement("select");
    field.setAttribute("aria-label", control.label);
    for (const choice of control.choices) {
      const option = document.createElement("option");
      option.value = String(choice.value);
      option.textContent = choice.label;
      field.append(option);
    }
    field.addEventListener("change", () => sendControl(control.id, Number(field.value), entry));
    entry.input = field;
  } else if (control.kind === "switch") {
    field = document.createElement("label");
    field.className = "switch";
    const toggle = document.createElement("input");
    toggle.type = "checkbox";
    toggle.setAttribute("aria-label", `${control.label} on`);
    toggle.addEventListener("change", () => sendControl(control.id, toggle.checked ? 1 : 0, entry));
    field.append(toggle, document.createTextNode("on"));
    entry.toggle = toggle;
  } else {
    field = numberInput(control);
    field.addEventListener("change", () => {
      if (field.value !== "")
        sendControl(control.id, Number(field.value), entry);
    });
    entry.input = field;
  }
  row.append(label, field, unit, output, note, error);
  return entry;
}

function groupBox(name) {
  const id = `group-${name.replace(/[^A-Za-z0-9]+/g, "-")}`;
  let box = document.getElementById(id);
  if (!box) {
    box = document.createElement("section");
    box.className = "group";
    box.id = id;
    const title = document.createElement("h2");
    title.textContent = name;
    box.append(title);
    document.getElementById("controls").append(box);
  }
  return box;
}

function updateControls(controls, askedAt) {
  const seen = new Set();
  const last = new Map(); // group box -> the row placed in it last
  for (const control of controls) {
    seen.add(control.id);
    let entry = page.controls.get(control.id);
    if (!entry) {
      entry = makeControl(control);
      page.controls.set(control.id, entry);
    }
    // The rows stand in the server's order, which follows its tables, so
    // that they keep their places through resets and use. A row already in
    // its place is not moved: moving it would take the focus from a field
    // a person is typing in, and the value after it would overwrite theirs.
    const box = groupBox(control.group);
    const before = last.get(box) || box.firstElementChild; // the group's title
    if (entry.row.parentNode !== box || entry.row.previousElementSibling !== before)
      before.after(entry.row);
    last.set(box, entry.row);
    entry.control = control;
    entry.output.textContent = control.text;
    entry.output.classList.toggle("invalid", !control.valid);
    entry.note.textContent = control.note || "";
    if (control.id === "selection")
      page.selection = control;
    if (entry.pending || askedAt < (entry.settledAt || 0))
      continue;
    // A state asked for after the last key's change took effect: the
    // server's selection is the one to step on from.
    if (control.id === "selection" && page.keySends === 0)
      page.selected = null;
    // A field a person is typing in keeps what they typed.
    // The field shows the value as the control does ("118.30", "0021")
    // where that is a number the field takes.
    if (entry.input && document.activeElement !== entry.input)
      entry.input.value = control.valid && /^-?[0-9]+(\.[0-9]+)?$/.test(control.text)
        ? control.text : String(control.value);
    if (entry.toggle)
      entry.toggle.checked = control.value !== 0;
    if (entry.positions)
      for (const button of entry.positions)
        button.setAttribute("aria-pressed", String(Number(button.dataset.value) === control.value));
  }
  for (const [id, entry] of page.controls)
    if (!seen.has(id)) {
      entry.row.remove();
      page.controls.delete(id);
    }
  for (const box of document.querySelectorAll("#controls > .group"))
    if (!box.querySelector(".control"))
      box.remove();
  // The groups in the order of the server's list too: a group that went
  // empty for a while (a fresh session before its first cycle) comes back
  // in its place, not at the end.
  const holder = document.getElementById("controls");
  const groups = [...new Set(controls.map(c => c.group))].map(groupBox);
  if (groups.some((box, i) => holder.children[i] !== box))
    holder.append(...groups);
}

// Left and Right step the host's tuning selection through the ids the
// highlight lists declare; Up and Down tune the selected digits as the
// host's tuning keys do; Escape clears the selection. Quick presses step
// on from the selection the last press made, not from the last poll.
function selectionKey(event) {
  const control = page.selection;
  if (!control || !["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Escape"].includes(event.key))
    return false;
  event.preventDefault();
  const entry = page.controls.get("selection");
  if (event.key === "ArrowUp" || event.key === "ArrowDown") {
    const direction = event.key === "ArrowUp" ? 1 : -1;
    page.keyChain = page.keyChain.then(() => sendControl("tune", direction, null));
    return true;
  }
  const values = control.choices.map(choice => choice.value);
  const current = page.selected !== null ? page.selected : control.value;
  let index = values.indexOf(current);
  if (event.key === "Escape")
    index = 0;
  else
    index = (index + (event.key === "ArrowRight" ? 1 : values.length - 1)) % values.length;
  const value = values[index];
  page.selected = value;
  ++page.keySends;
  page.keyChain = page.keyChain.then(() => sendControl("selection", value, entry))
    .finally(() => --page.keySends);
  return true;
}

// ---- State ----

function showState(state, askedAt) {
  page.state = state;
  if (state.session !== page.session || page.windows.length !== state.windows.length ||
      state.windows.some((w, i) => page.windows[i].info.width !== w.width ||
                                   page.windows[i].info.height !== w.height ||
                                   page.windows[i].info.name !== w.name)) {
    if (state.session !== page.session) {
      page.logSeq = 0;
      document.getElementById("log-lines").replaceChildren();
    }
    page.session = state.session;
    page.panel = state.panel;
    buildWindows(state.windows);
  }
  for (const info of state.windows)
    if (page.windows[info.index])
      page.windows[info.index].info = info;
  page.running = state.running;
  document.getElementById("pause").textContent = state.running ? "Pause" : "Run";
  const rate = document.getElementById("rate");
  if (document.activeElement !== rate)
    rate.value = String(state.rate);
  if (state.cycle !== undefined)
    showClock(state.cycle, state.tick);
  const status = document.getElementById("status");
  status.textContent = state.stopped
    ? `${state.panel}: ${state.stopped}`
    : `${state.panel}: ${state.running ? `running at ${state.rate} cycles per second` : "paused"}`;
  status.classList.toggle("stopped", Boolean(state.stopped));
  // The panel, its bitmaps or the module changed but cannot be used: the
  // session goes on as it was until they can.
  const problem = document.getElementById("problem");
  problem.textContent = state.problem ? `The files cannot be read again: ${state.problem}` : "";
  problem.hidden = !state.problem;
  document.getElementById("playing").textContent = state.playing
    ? `playing ${state.playing.name}, line ${state.playing.line} of ${state.playing.lines}`
    : "";
  for (const line of state.log) {
    logLine(line.text);
    page.logSeq = line.seq;
  }
  if (state.controls) {
    page.controlList = state.controls;
    updateControls(state.controls, askedAt);
  }
  // Polled states carry frame versions; pushed ones come with their frames.
  for (const info of state.windows)
    if (page.windows[info.index] && info.version !== undefined)
      refreshWindow(page.windows[info.index], info.version).catch(() => {});
  for (const hook of page.hooks.stateShown)
    hook(state);
}

function showClock(cycle, tick) {
  document.getElementById("clock").textContent = `cycle ${cycle}, tick ${tick}`;
}

// Something came from the server: what the page asks for besides (the
// inspector, the watch list) may have changed.
function updated() {
  for (const hook of page.hooks.updated)
    hook();
}

// What the page shows comes pushed from /api/events; when the stream
// cannot be had (or breaks), the page polls /api/state until it can.
const updates = {source: null, polling: false, scales: "", state: null};

function scalesText() {
  return page.windows.map(entry => entry.scale || 1).join(",");
}

function openEvents() {
  if (typeof EventSource === "undefined") {
    startPolling();
    return;
  }
  if (updates.source)
    updates.source.close();
  updates.scales = scalesText();
  const source = new EventSource(`/api/events?scales=${updates.scales}&log=${page.logSeq}`);
  updates.source = source;
  updates.state = null; // the stream's first state has every member
  source.addEventListener("state", event => {
    updates.polling = false;
    // A pushed state holds the members that changed: laid over the last.
    const changed = JSON.parse(event.data);
    updates.state = Object.assign(updates.state || {}, changed, {log: changed.log || []});
    showState(updates.state, page.clock);
    updated();
  });
  source.addEventListener("controls", event => {
    const {ids, changed} = JSON.parse(event.data);
    const byId = new Map(page.controlList.map(c => [c.id, c]));
    for (const control of changed)
      byId.set(control.id, control);
    page.controlList = (ids || page.controlList.map(c => c.id)).map(id => byId.get(id)).filter(Boolean);
    updateControls(page.controlList, page.clock);
    updated();
  });
  source.addEventListener("frame", event => {
    const {window: index, box} = JSON.parse(event.data);
    const entry = page.windows[index];
    const text = atob(box);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i)
      bytes[i] = text.charCodeAt(i);
    if (entry && !paintBox(entry, bytes.buffer))
      openEvents(); // drawn at a scale the window no longer has
    updated();
  });
  source.addEventListener("beat", event => {
    const beat = JSON.parse(event.data);
    showClock(beat.cycle, beat.tick);
    updated();
  });
  source.addEventListener("error", () => {
    // The server stopped, refused the stream or is being restarted: poll,
    // and try the stream again in a while.
    source.close();
    if (updates.source === source)
      updates.source = null;
    startPolling();
    setTimeout(() => { if (!updates.source) openEvents(); }, 2000);
  });
}

// A window drawn at another scale (zoom, density) asks for its frames so.
function scaleChanged() {
  if (updates.source && scalesText() !== updates.scales)
    openEvents();
}

function startPolling() {
  if (updates.polling)
    return;
  updates.polling = true;
  poll();
}

async function poll() {
  if (!updates.polling)
    return;
  const started = performance.now();
  const askedAt = page.clock;
  try {
    const response = await fetch(`/api/state?log=${page.logSeq}`);
    if (response.ok && updates.polling) {
      const state = await response.json();
      showState(state, askedAt);
      showClock(state.cycle, state.tick);
      updated();
    }
  } catch (error) {
    document.getElementById("status").textContent = `no answer from the server: ${error.message}`;
  }
  setTimeout(poll, Math.max(0, PollInterval - (performance.now() - started)));
}

function run(body, where) {
  if (where)
    where.textContent = "";
  return api("/api/run", body).catch(error => showError(where, "update cycle", error));
}

// ---- The page's own settings ----

function setTheme(theme) {
  document.documentElement.dataset.theme = theme;
  document.getElementById("theme").textContent = theme === "dark" ? "Light" : "Dark";
  try {
    localStorage.setItem("korvane.theme", theme);
  } catch {
    // kept for this visit only
  }
}

function setSidebar(shown) {
  document.getElementById("main").classList.toggle("no-sidebar", !shown);
  document.getElementById("sidebar-toggle").setAttribute("aria-expanded", String(shown));
  remember("sidebar", shown);
  relayout();
}

// Keys of the whole page, unless a field is being typed in.
function pageKey(event) {
  const target = event.target;
  if (target instanceof HTMLInputElement || target instanceof HTMLSelectElement ||
      target instanceof HTMLTextAreaElement || document.querySelector("dialog[open]"))
    return;
  if (event.altKey || event.metaKey)
    return;
  for (const hook of page.hooks.panelKey)
    if (hook(event))
      return;
  if (event.ctrlKey)
    return;
  if (!page.editing && target.id === "panel" && selectionKey(event))
    return;
  if (target instanceof HTMLButtonElement && (event.key === " " || event.key === "Enter"))
    return;
  const actions = {
    " ": () => run({running: !page.running}),
    n: () => run({step: 1}),
    r: () => run({reset: true}),
    f: fitPanel,
    t: () => setTheme(document.documentElement.dataset.theme === "dark" ? "light" : "dark"),
    b: () => setSidebar(document.getElementById("main").classList.contains("no-sidebar")),
  };
  const action = actions[event.key.toLowerCase()];
  if (action && !event.shiftKey) {
    event.preventDefault();
    action();
  }
}

function wire() {
  const rateError = document.getElementById("rate-error");
  document.getElementById("pause").addEventListener("click", () => run({running: !page.running}));
  document.getElementById("step").addEventListener("click", () => run({step: 1}));
  document.getElementById("reset").addEventListener("click", () => run({reset: true}));
  document.getElementById("fit").addEventListener("click", fitPanel);
  const rate = document.getElementById("rate");
  rate.addEventListener("change", () => run({rate: Number(rate.value)}, rateError));
  document.addEventListener("keydown", pageKey);

  setTheme(document.documentElement.dataset.theme);
  document.getElementById("theme").addEventListener("click", () =>
    setTheme(document.documentElement.dataset.theme === "dark" ? "light" : "dark"));
  document.getElementById("sidebar-toggle").addEventListener("click", () =>
    setSidebar(document.getElementById("main").classList.contains("no-sidebar")));
  if (!remembered("sidebar", true))
    setSidebar(false);

  const scenarioError = document.getElementById("scenario-error");
  const file = document.getElementById("scenario-file");
  file.addEventListener("change", async () => {
    const chosen = file.files[0];
    if (!chosen)
      return;
    scenarioError.textContent = "";
    const text = await chosen.text();
    api("/api/scenario", {name: chosen.name, text})
      .catch(error => showError(scenarioError, "scenario", error));
    file.value = "";
  });
  document.getElementById("play-builtin").addEventListener("click", () => {
    scenarioError.textContent = "";
    api("/api/scenario", {builtin: true}).catch(error => showError(scenarioError, "scenario", error));
  });
  window.addEventListener("resize", relayout);

  watchDensity();
  openEvents();
}

// A page moved to a screen of another density (or zoomed) draws its
// windows at that screen's scale.
function watchDensity() {
  matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener("change", () => {
    for (const entry of page.windows)
      applyZoom(entry);
    watchDensity();
  }, {once: true});
}

window.addEventListener("DOMContentLoaded", wire);
