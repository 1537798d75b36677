// The screen view of layout mode: where the host puts each [WindowNN] on
// its screen, from the window_pos, window_size and position lines as the
// layout answer gives them (docs/preview.md, "The screen view"). One
// screen of 1920 x 1080 unless the user gives others ("3 x 1920x1080",
// "1920x1080, 1280x1024"), side by side and remembered; fractions are of
// the whole area they span. A window is dragged, resized by its corner,
// nudged with the arrow keys (a screen pixel, Shift: ten) and its numbers
// typed in the units its lines are written in; its edges snap to the
// screens' and the other windows'. Every change is a request of
// /api/layout/screen (layout.js's sendEdit), so the view shows what the
// server holds, and undo, redo and save are the edit bar's.
"use strict";

const DefaultScreens = "1920x1080";
const MaxScreens = 8;
const ScreenSides = {least: 200, most: 16384}; // pixels of one screen
const ScreenSnapPixels = 8;     // page pixels within which an edge snaps
const MinWindowPixels = 8;      // screen pixels: the smallest window a corner makes
const UnknownWindowPixels = 200; // a window whose size nothing gives, shown square

const screenView = {
  on: false,
  screens: [],     // [{width, height}], left to right
  selected: null,  // a section name
  drag: null,
};

// "1920x1080", "3 x 1920x1080", "1920x1080, 1280x1024": the screens, or
// the reason the text is not that.
function parseScreens(text) {
  const screens = [];
  for (const part of text.split(/[,;+]/)) {
    const numbers = part.trim().split(/\s*[x×*]\s*/i);
    if (!numbers.every(n => /^[0-9]{1,5}$/.test(n)) || numbers.length < 2 || numbers.length > 3)
      return {error: `"${part.trim()}" is no screen: write WIDTHxHEIGHT, or COUNT x WIDTHxHEIGHT`};
    const [count, width, height] = (numbers.length === 3 ? numbers : ["1", ...numbers]).map(Number);
    for (const side of [width, height])
      if (side < ScreenSides.least || side > ScreenSides.most)
        return {error: `a screen's side is ${ScreenSides.least} to ${ScreenSides.most} pixels, not ${side}`};
    if (count < 1 || screens.length + count > MaxScreens)
      return {error: `give 1 to ${MaxScreens} screens`};
    for (let i = 0; i < count; ++i)
      screens.push({width, height});
  }
  return {screens};
}

// The area the screens span: side by side, their tops in line.
function screenSpan() {
  return {width: screenView.screens.reduce((sum, s) => sum + s.width, 0),
          height: Math.max(...screenView.screens.map(s => s.height))};
}

function screenSections() {
  return layout.data ? layout.data.sections.filter(s => s.screen) : [];
}

function sectionNamed(name) {
  return screenSections().find(s => sameName(s.name, name));
}

// Screen pixels of a pair as written: fractions of the span, or pixels.
function pairPixels(pair, span) {
  return pair.form === "fraction" ? {x: pair.x * span.width, y: pair.y * span.height}
                                  : {x: pair.x, y: pair.y};
}

// Where the host puts a window, in screen pixels: {x, y, width, height,
// sized} (sized: a size the file gives, by window_size or its units).
function placeOnScreen(section, span) {
  const screen = section.screen;
  let width = UnknownWindowPixels, height = UnknownWindowPixels, sized = false;
  if (screen.size) {
    ({x: width, y: height} = pairPixels(screen.size, span));
    sized = true;
  } else if (screen.derived) { // the size the host gives it without window_size
    width = screen.derived.form === "fraction" ? screen.derived.width * span.width : screen.derived.width;
    height = width * screen.derived.aspect;
    sized = true;
  }
  if (screen.pos)
    return {...pairPixels(screen.pos, span), width, height, sized};
  const position = screen.position ?? 7;
  const along = (index, room) => [0, room / 2, room][index];
  return {x: along(position % 3, span.width - width), y: along(Math.floor(position / 3), span.height - height),
          width, height, sized};
}

// The form a pair of a window is written in, or would be when added.
function pairForm(section, which) {
  const pair = section.screen[which];
  return pair ? pair.form : section.screen.form;
}

// A screen-pixel number as its line writes it: a fraction with the
// decimals that show one pixel of the span, or whole pixels.
function screenNumber(pixels, form, spanSide) {
  if (form !== "fraction")
    return Math.round(pixels);
  const decimals = Math.max(3, Math.ceil(Math.log10(spanSide)));
  return Number((pixels / spanSide).toFixed(decimals));
}

function screenEdit(section, place) {
  const span = screenSpan();
  const body = {window: section.name};
  if (place.x !== undefined) {
    const form = pairForm(section, "pos");
    body.x = screenNumber(place.x, form, span.width);
    body.y = screenNumber(place.y, form, span.height);
  }
  if (place.width !== undefined) {
    const form = pairForm(section, "size");
    body.width = screenNumber(place.width, form, span.width);
    body.height = screenNumber(place.height, form, span.height);
  }
  return sendEdit("screen", body);
}

// Page pixels per screen pixel: the span fits the view's width, and
// three quarters of the window's height.
function screenScale(span) {
  const stage = document.getElementById("screen-stage");
  const room = stage.parentElement.clientWidth - 2;
  return Math.max(0.02, Math.min(1, room / span.width, window.innerHeight * 0.75 / span.height));
}

function drawScreen() {
  if (!screenView.on)
    return;
  // A window being dragged stays the element that holds the pointer: the
  // view is drawn again when the drag ends.
  if (screenView.drag && screenView.drag.box.isConnected) {
    screenView.drag.missed = true;
    return;
  }
  screenView.drag = null;
  const stage = document.getElementById("screen-stage");
  const span = screenSpan();
  const scale = screenScale(span);
  stage.style.width = `${span.width * scale}px`;
  stage.style.height = `${span.height * scale}px`;
  stage.replaceChildren();
  let left = 0;
  screenView.screens.forEach((s, i) => {
    const monitor = document.createElement("div");
    monitor.className = "monitor";
    Object.assign(monitor.style, {left: `${left * scale}px`, width: `${s.width * scale}px`,
                                  height: `${s.height * scale}px`});
    monitor.textContent = screenView.screens.length > 1 ? `${i + 1}: ${s.width} x ${s.height}` : `${s.width} x ${s.height}`;
    stage.append(monitor);
    left += s.width;
  });
  const sections = screenSections();
  if (!sections.some(s => sameName(s.name, screenView.selected || "")))
    screenView.selected = sections.length ? sections[0].name : null;
  // The larger first, so that a small window over a large one can be taken.
  const placed = sections.map(section => ({section, place: placeOnScreen(section, span)}))
    .sort((a, b) => b.place.width * b.place.height - a.place.width * a.place.height);
  for (const {section, place} of placed) {
    const box = document.createElement("div");
    box.className = "screen-window";
    box.classList.toggle("hidden-window", !section.screen.visible);
    box.classList.toggle("unsized", !place.sized);
    box.classList.toggle("selected", sameName(section.name, screenView.selected || ""));
    box.dataset.window = section.name;
    box.tabIndex = 0;
    box.setAttribute("role", "button");
    const title = section.title || section.name;
    box.setAttribute("aria-label", `${title} (${section.name}) at ${Math.round(place.x)}, ${Math.round(place.y)}, ` +
                     `${Math.round(place.width)} x ${Math.round(place.height)} pixels${section.screen.visible ? "" : ", not visible at start"}`);
    const label = document.createElement("span");
    label.className = "label";
    label.textContent = section.title ? `${section.title} ` : "";
    const name = document.createElement("small");
    name.textContent = section.name;
    label.append(name);
    const handle = document.createElement("div");
    handle.className = "handle";
    handle.title = "Drag to resize";
    // A window above or left of the screens keeps its label in view.
    label.style.marginTop = place.y < 0 ? `${-place.y * scale}px` : "";
    label.style.marginLeft = place.x < 0 ? `${-place.x * scale}px` : "";
    box.append(label, handle);
    screenPlaceBox(box, place, scale);
    box.addEventListener("pointerdown", event => startScreenDrag(event, section, place, event.target === handle));
    box.addEventListener("keydown", event => { if (screenNudge(event, section)) event.stopPropagation(); });
    box.addEventListener("focus", () => selectScreenWindow(section.name, false));
    stage.append(box);
  }
  if (screenView.focus) {
    const again = stage.querySelector(`.screen-window[data-window="${CSS.escape(screenView.focus)}"]`);
    screenView.focus = null;
    if (again)
      again.focus({preventScroll: true});
  }
  showScreenNumbers();
}

function screenPlaceBox(box, place, scale) {
  Object.assign(box.style, {left: `${place.x * scale}px`, top: `${place.y * scale}px`,
                            width: `${Math.max(2, place.width * scale)}px`,
                            height: `${Math.max(2, place.height * scale)}px`});
}

function selectScreenWindow(name, redraw = true) {
  if (sameName(name, screenView.selected || ""))
    return;
  screenView.selected = name;
  for (const box of document.querySelectorAll("#screen-stage .screen-window"))
    box.classList.toggle("selected", sameName(box.dataset.window, name));
  if (redraw)
    drawScreen();
  else
    showScreenNumbers();
}

// The edges a moving window's edges snap to: the screens' and the other windows'.
function screenSnapLines(span, moving) {
  const xs = [0, span.width], ys = [0, span.height];
  let left = 0;
  for (const s of screenView.screens) {
    left += s.width;
    xs.push(left, left - s.width / 2);
    ys.push(s.height, s.height / 2);
  }
  for (const other of screenSections())
    if (!sameName(other.name, moving)) {
      const p = placeOnScreen(other, span);
      xs.push(p.x, p.x + p.width);
      ys.push(p.y, p.y + p.height);
    }
  return {xs, ys};
}

// How far to move so that one of `mine` meets one of `lines`, within reach.
function screenSnap(mine, lines, reach) {
  let best = null;
  for (const m of mine)
    for (const line of lines)
      if (Math.abs(line - m) <= reach && (best === null || Math.abs(line - m) < Math.abs(best.by)))
        best = {by: line - m, at: line};
  return best;
}

function screenGuides(guides, scale) {
  const stage = document.getElementById("screen-stage");
  for (const old of stage.querySelectorAll(".guide"))
    old.remove();
  for (const g of guides) {
    const line = document.createElement("div");
    line.className = `guide ${g.vertical ? "vertical" : "horizontal"}`;
    line.style[g.vertical ? "left" : "top"] = `${g.at * scale}px`;
    stage.append(line);
  }
}

function startScreenDrag(event, section, place, resizing) {
  if (event.button !== 0)
    return;
  event.preventDefault();
  const box = event.currentTarget;
  selectScreenWindow(section.name, false);
  box.focus({preventScroll: true});
  const span = screenSpan();
  const scale = screenScale(span);
  const lines = screenSnapLines(span, section.name);
  const reach = ScreenSnapPixels / scale;
  const start = {x: event.clientX, y: event.clientY};
  const drag = {moved: false, place: {...place}, box, missed: false};
  screenView.drag = drag;
  box.setPointerCapture(event.pointerId);
  const move = moveEvent => {
    const dx = (moveEvent.clientX - start.x) / scale, dy = (moveEvent.clientY - start.y) / scale;
    if (Math.abs(moveEvent.clientX - start.x) + Math.abs(moveEvent.clientY - start.y) >= 2)
      drag.moved = true;
    const guides = [];
    const next = {...place};
    if (resizing) {
      next.width = Math.max(MinWindowPixels, place.width + dx);
      next.height = Math.max(MinWindowPixels, place.height + dy);
      const right = screenSnap([next.x + next.width], lines.xs, reach);
      if (right) {
        next.width += right.by;
        guides.push({vertical: true, at: right.at});
      }
      const bottom = screenSnap([next.y + next.height], lines.ys, reach);
      if (bottom) {
        next.height += bottom.by;
        guides.push({vertical: false, at: bottom.at});
      }
    } else {
      next.x = place.x + dx;
      next.y = place.y + dy;
      const across = screenSnap([next.x, next.x + next.width], lines.xs, reach);
      if (across) {
        next.x += across.by;
        guides.push({vertical: true, at: across.at});
      }
      const down = screenSnap([next.y, next.y + next.height], lines.ys, reach);
      if (down) {
        next.y += down.by;
        guides.push({vertical: false, at: down.at});
      }
    }
    drag.place = next;
    screenPlaceBox(box, next, scale);
    screenGuides(guides, scale);
  };
  const end = () => {
    box.removeEventListener("pointermove", move);
    box.removeEventListener("pointerup", end);
    box.removeEventListener("pointercancel", end);
    screenGuides([], scale);
    screenView.drag = null;
    if (!drag.moved) {
      if (drag.missed)
        drawScreen();
      return;
    }
    screenView.focus = section.name;
    const p = drag.place;
    // A corner resizes where the window stands: its top-left is written
    // too, so that a window placed by position does not move.
    // A refused edit puts the window back where the file has it.
    screenEdit(section, resizing ? p : {x: p.x, y: p.y}).then(answer => { if (!answer) drawScreen(); });
  };
  box.addEventListener("pointermove", move);
  box.addEventListener("pointerup", end);
  box.addEventListener("pointercancel", end);
}

// The arrow keys on a window: a screen pixel, or ten with Shift.
function screenNudge(event, section) {
  const steps = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};
  if (!steps[event.key] || event.ctrlKey || event.altKey || event.metaKey)
    return false;
  event.preventDefault();
  const by = event.shiftKey ? 10 : 1;
  const place = placeOnScreen(section, screenSpan());
  screenView.focus = section.name;
  screenEdit(section, {x: place.x + steps[event.key][0] * by, y: place.y + steps[event.key][1] * by});
  return true;
}

// ---- The numbers row: the selected window's lines in their own units ----

const ScreenFields = [["x", "pos", "x", "width"], ["y", "pos", "y", "height"],
                      ["width", "size", "x", "width"], ["height", "size", "y", "height"]];

function showScreenNumbers() {
  const section = screenView.selected && sectionNamed(screenView.selected);
  const title = document.getElementById("screen-line");
  const form = document.getElementById("screen-form");
  const position = document.getElementById("screen-position");
  const row = document.getElementById("screen-numbers");
  position.disabled = !section;
  if (!section) {
    title.textContent = "no window";
    form.textContent = "";
    for (const [name] of ScreenFields) {
      const field = document.getElementById(`screen-${name}`);
      field.value = "";
      field.disabled = true;
      document.getElementById(`screen-${name}-px`).textContent = "";
    }
    return;
  }
  const span = screenSpan();
  const place = placeOnScreen(section, span);
  title.textContent = `${section.title || section.name} (${section.name})`;
  const forms = new Set([pairForm(section, "pos"), pairForm(section, "size")]);
  form.textContent = forms.size === 1 ? (forms.has("fraction") ? "fractions of the screen" : "pixels")
                                      : "window_pos and window_size in their own units";
  // Fields being typed in keep what was typed until the lines change.
  const numbers = JSON.stringify([section.name, section.screen.pos, section.screen.size, span]);
  const fresh = row.dataset.numbers !== numbers;
  row.dataset.numbers = numbers;
  for (const [name, which, axis, side] of ScreenFields) {
    const field = document.getElementById(`screen-${name}`);
    const pair = section.screen[which];
    const pairKind = pairForm(section, which);
    const pixels = which === "pos" ? place[axis] : place[side];
    const spanSide = axis === "x" ? span.width : span.height;
    field.disabled = false;
    field.placeholder = String(screenNumber(pixels, pairKind, spanSide));
    if (fresh) // the number as the line writes it
      field.value = pair ? (pair.text.split(",")[axis === "x" ? 0 : 1] || "").trim() : "";
    const typed = Number(field.value.trim() === "" ? field.placeholder : field.value);
    document.getElementById(`screen-${name}-px`).textContent =
      pairKind === "fraction" && Number.isFinite(typed) ? `${Math.round(typed * spanSide)} px` : "";
  }
  position.value = section.screen.position === null ? "" : String(section.screen.position);
  if (fresh)
    document.getElementById("screen-error").textContent = "";
}

// The typed numbers: each pair that differs from its line, both of it.
function applyScreenNumbers() {
  const section = screenView.selected && sectionNamed(screenView.selected);
  const error = document.getElementById("screen-error");
  error.textContent = "";
  if (!section)
    return;
  const body = {window: section.name};
  for (const [which, names] of [["pos", ["x", "y"]], ["size", ["width", "height"]]]) {
    const fields = names.map(n => document.getElementById(`screen-${n}`));
    const texts = fields.map(f => f.value.trim());
    if (texts.every(t => t === ""))
      continue;
    const values = [];
    for (const [i, field] of fields.entries()) {
      const text = texts[i] === "" ? field.placeholder : texts[i];
      if (!/^[-+]?([0-9]+(\.[0-9]*)?|\.[0-9]+)$/.test(text)) {
        error.textContent = `${names[i]} must be a number, not "${text}"`;
        field.focus();
        return;
      }
      values.push(Number(text));
    }
    const pair = section.screen[which];
    if (!pair || pair.x !== values[0] || pair.y !== values[1])
      [body[names[0]], body[names[1]]] = values;
  }
  if (Object.keys(body).length > 1)
    sendEdit("screen", body).then(answer => {
      if (!answer)
        error.textContent = document.getElementById("edit-error").textContent;
    });
}

function setScreenView(on, keep = true) {
  screenView.on = on && page.editing;
  const button = document.getElementById("screen-toggle");
  button.setAttribute("aria-pressed", String(screenView.on));
  document.getElementById("screen-view").hidden = !screenView.on;
  document.getElementById("panel").hidden = screenView.on;
  // The gauges' tools have no gauge to act on there.
  for (const tools of document.querySelectorAll("#numbers, .edit-bar .arrange, .edit-bar .gauge-tools"))
    tools.hidden = screenView.on;
  if (screenView.on)
    closeMenu();
  if (keep)
    remember("screenView", on);
  drawScreen();
  if (!screenView.on)
    relayout(); // the panel's windows fit the room again
}

function readScreens(text) {
  const parsed = parseScreens(text);
  document.getElementById("screens-error").textContent = parsed.error || "";
  if (parsed.error)
    return false;
  screenView.screens = parsed.screens;
  return true;
}

function wireScreen() {
  const input = document.getElementById("screens");
  input.value = remembered("screens", DefaultScreens);
  if (!readScreens(input.value))
    readScreens(input.value = DefaultScreens);
  input.addEventListener("change", () => {
    if (readScreens(input.value)) {
      remember("screens", input.value.trim());
      drawScreen();
    }
  });
  document.getElementById("screen-toggle").addEventListener("click", () => setScreenView(!screenView.on));
  for (const [name] of ScreenFields) {
    const field = document.getElementById(`screen-${name}`);
    field.addEventListener("keydown", event => {
      if (event.key === "Enter") {
        event.preventDefault();
        applyScreenNumbers();
      }
    });
    field.addEventListener("input", showScreenNumbers);
  }
  document.getElementById("screen-position").addEventListener("change", event => {
    const section = screenView.selected && sectionNamed(screenView.selected);
    if (section && event.target.value !== "")
      sendEdit("screen", {window: section.name, position: Number(event.target.value)});
  });
  page.hooks.layoutShown.push(drawScreen);
  page.hooks.editingSet.push(on => setScreenView(on && remembered("screenView", false), false));
  // While the screen is shown, the gauge keys have no gauge to act on;
  // S shows or hides it.
  page.hooks.panelKey.unshift(event => {
    if (!page.editing || event.ctrlKey)
      return false;
    if (event.key.toLowerCase() === "s" && !event.shiftKey) {
      event.preventDefault();
      setScreenView(!screenView.on);
      return true;
    }
    if (!screenView.on)
      return false;
    const section = screenView.selected && sectionNamed(screenView.selected);
    if (section && screenNudge(event, section))
      return true;
    return ["d", "[", "]", "delete", "backspace"].includes(event.key.toLowerCase());
  });
  window.addEventListener("resize", drawScreen);
  if (page.editing) // layout mode remembered, set before this was wired
    setScreenView(remembered("screenView", false), false);
}

window.addEventListener("DOMContentLoaded", wireScreen);
