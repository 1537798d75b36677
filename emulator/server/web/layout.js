// Laying out the panel on the page: each gauge line of a window outlined
// over it (Korvane's gauges as placed, other modules' lines as written),
// and the windows and textures without a Korvane gauge as outlines of
// their own. A click selects the gauge under the pointer: click spots lie
// over their gauge but are not picked by the mouse (they follow it; the
// gauge list picks them). Shift-click and a rectangle dragged on the window
// select several; a drag moves the selection, a corner resizes one
// (keeping its aspect unless Shift is held), the arrow keys nudge it, the
// tools align, distribute and match it, and the numbers row types a line's
// x, y, width and height. Edges and centres snap to the other gauges', the
// window's and a grid, with guide lines shown. Undo and redo; adding and
// removing; saving panel.cfg after showing what changes. Every edit is a
// request of /api/layout/..., so the page shows what the server holds.
"use strict";

const SnapDistance = 6; // window pixels within which an edge or centre snaps
const MaxSide = 8192;   // the panel reader's bound on a line's numbers
const MarkSize = 24;    // page pixels of the mark of a line that gives no size

const layout = {
  data: null,      // the last /api/layout
  selection: [],   // [{window: section name, key}], the first the anchor
  drag: null,
  outlines: [],    // entries of the sections the emulator does not draw
};

const sameName = (a, b) => a.toLowerCase() === b.toLowerCase();

async function loadLayout() {
  try {
    const response = await fetch("/api/layout");
    if (!response.ok)
      return;
    layout.data = await response.json();
  } catch {
    return;
  }
  const catalog = document.getElementById("add-gauge");
  if (!catalog.options.length)
    for (const g of layout.data.catalog) {
      const option = document.createElement("option");
      option.value = g.gauge;
      option.textContent = g.width ? `${g.gauge} (${g.width} x ${g.height})` : g.gauge;
      catalog.append(option);
    }
  document.getElementById("undo").disabled = !layout.data.canUndo;
  document.getElementById("redo").disabled = !layout.data.canRedo;
  document.getElementById("save").disabled = !layout.data.saveable || !layout.data.changes.length;
  document.getElementById("save").title = layout.data.saveable
    ? "Write panel.cfg back, after showing what changes"
    : "The built-in panel has no file: download it instead";
  const changed = layout.data.changes.length;
  document.getElementById("edit-status").textContent =
    changed ? `${changed} ${changed === 1 ? "line" : "lines"} changed` : "no changes";
  showNotCarried(layout.data.notCarried || []);
  buildOutlines();
  redraw();
  for (const hook of page.hooks.layoutShown)
    hook(layout.data);
}

// The edits that a change of panel.cfg on disk left behind, line by line,
// in view until the next save.
function showNotCarried(left) {
  const box = document.getElementById("not-carried");
  box.hidden = !left.length;
  box.replaceChildren();
  if (!left.length)
    return;
  const head = document.createElement("div");
  head.textContent = `${layout.data.panel} changed on disk. ${left.length === 1 ? "This edit" : `These ${left.length} edits`} ` +
    "not saved could not be carried over to it, because their lines changed there; the others were:";
  const list = document.createElement("ul");
  for (const c of left) {
    const item = document.createElement("li");
    const was = document.createElement("code");
    was.textContent = c.before || "(no line)";
    const now = document.createElement("code");
    now.textContent = c.after || "(removed)";
    item.append(`[${c.window}] ${c.key}: `, was, " → ", now);
    list.append(item);
  }
  box.append(head, list);
}

// Every window, texture and outline on the page.
function allEntries() {
  return [...page.windows, ...layout.outlines];
}

function redraw() {
  for (const entry of allEntries())
    drawBoxes(entry);
  showOutlineList();
  showNumbers();
}

// A window's units per pixel across and down: 1 for a window, a texture's
// size_mm over its pixel_size. Gauge lines are written in units.
function unitsOf(entry) {
  const info = entry.info;
  return {x: (info.unitsWidth || info.width) / info.width, y: (info.unitsHeight || info.height) / info.height};
}

function lineOf(window, key) {
  return layout.data && layout.data.gauges.find(g => sameName(g.window, window) && sameName(g.key, key));
}

// The gauge lines of a window, with their boxes in window pixels: a
// placed gauge where the emulator placed it, another module's line where
// its numbers put it (when they give a size); a click spot knows the key
// of the gauge it serves.
function boxesOf(entry) {
  const boxes = [];
  const units = unitsOf(entry);
  for (const g of entry.info.gauges || [])
    boxes.push({window: entry.info.name, key: g.key, label: g.label, korvane: true, serves: null,
                x: g.x, y: g.y, width: g.width, height: g.height,
                aspect: g.nativeWidth / g.nativeHeight});
  // A line that gives no size is a mark of a fixed size on the page (as
  // wide as its width, when it gives one); one without an x and a y is
  // listed but not drawn.
  const mark = MarkSize / (entry.zoom || 1);
  if (layout.data)
    for (const line of layout.data.gauges) {
      if (!sameName(line.window, entry.info.name) || boxes.some(b => sameName(b.key, line.key)))
        continue;
      const box = {window: entry.info.name, key: line.key, label: `${line.module}!${line.gauge}`,
                   korvane: false, serves: line.serves, x: 0, y: 0, width: 0, height: 0, aspect: 1};
      if (line.x === null || line.y === null) {
        box.unplaced = true;
      } else {
        box.nosize = line.width === null || line.height === null;
        box.x = line.x / units.x;
        box.y = line.y / units.y;
        box.width = line.width !== null ? line.width / units.x : mark;
        box.height = line.height !== null ? line.height / units.y : box.width;
        box.aspect = box.width / box.height;
      }
      boxes.push(box);
    }
  return boxes;
}

// A box in its line's units: the line's numbers, or the placed size where
// the line gives none.
function unitsBox(entry, box) {
  const units = unitsOf(entry);
  const line = lineOf(box.window, box.key);
  const pick = (value, pixels, per) => value !== null && value !== undefined ? value : Math.round(pixels * per);
  return {x: pick(line && line.x, box.x, units.x), y: pick(line && line.y, box.y, units.y),
          width: pick(line && line.width, box.width, units.x),
          height: pick(line && line.height, box.height, units.y), line};
}

function isSelected(box) {
  return layout.selection.some(s => sameName(s.window, box.window) && sameName(s.key, box.key));
}

// Partly outside its window or texture.
function isOutside(entry, box) {
  return !box.unplaced && (box.x < 0 || box.y < 0 || box.x + box.width > entry.info.width + 0.5 ||
                           box.y + box.height > entry.info.height + 0.5);
}

// What the page says of a line beside its name: where it lies, what it lacks.
function lineNote(entry, box) {
  if (box.unplaced)
    return "gives no x and y";
  if (isOutside(entry, box))
    return `lies partly outside ${entry.info.name}`;
  if (box.nosize)
    return "gives no size: the gauge's own";
  return "";
}

function drawBoxes(entry) {
  // A box being dragged stays the element that holds the pointer; a drag
  // whose box has left the page (its window made anew) is over.
  if (layout.drag && layout.drag.element.isConnected)
    return;
  layout.drag = null;
  const overlay = entry.overlay;
  // A line keeps its element from one redraw to the next: a pointer
  // pressed on a box as the page redraws after an edit stays on it.
  const kept = new Map([...overlay.querySelectorAll(":scope > .gauge-box")]
    .map(element => [element.dataset.key.toLowerCase(), element]));
  const placed = [];
  entry.boxes = boxesOf(entry);
  for (const box of entry.boxes) {
    if (box.unplaced)
      continue;
    const element = kept.get(box.key.toLowerCase()) || newBox(entry);
    kept.delete(box.key.toLowerCase());
    const outside = isOutside(entry, box);
    const note = lineNote(entry, box);
    element.className = ["gauge-box", box.korvane ? "" : "other", box.serves ? "spot" : "",
                         isSelected(box) ? "selected" : "", outside ? "outside" : "",
                         box.nosize ? "nosize" : "", box.y * entry.zoom < 16 ? "top" : ""]
      .filter(Boolean).join(" ");
    element.dataset.key = box.key;
    element.dataset.label = box.label;
    element.title = `${box.key} ${box.label}` + (box.serves ? `, the click spot of ${box.serves}` : "") +
      (note ? `: ${note}` : "");
    element.querySelector(".name").textContent = `${box.key} ${box.label}`;
    placeBox(entry, element, box);
    box.element = element;
    placed.push(element);
  }
  for (const gone of kept.values())
    gone.remove();
  // In line order, which is the order they stack in; moved only when that
  // changed.
  const order = [...overlay.querySelectorAll(":scope > .gauge-box")];
  if (order.some((element, i) => element !== placed[i]))
    overlay.append(...placed);
  for (const hook of inspectorHooks)
    hook(entry);
}

// A line's box on the window: its name and its resizing corner; pressed,
// it acts for the line it shows at the time.
function newBox(entry) {
  const element = document.createElement("div");
  const name = document.createElement("span");
  name.className = "name";
  const handle = document.createElement("div");
  handle.className = "handle";
  handle.title = "Drag to resize (Shift: any aspect)";
  element.append(name, handle);
  element.addEventListener("pointerdown", event => {
    const box = (entry.boxes || []).find(b => b.element === element);
    if (box)
      startDrag(event, entry, box, event.target === handle);
  });
  entry.overlay.append(element);
  return element;
}

// The window's own corner: dragged, it sets the window's size_mm.
function windowHandle(entry) {
  if (entry.stage.querySelector(".window-handle"))
    return;
  const handle = document.createElement("div");
  handle.className = "window-handle";
  handle.title = `Drag to resize ${entry.info.name}`;
  entry.stage.append(handle);
  handle.addEventListener("pointerdown", event => {
    if (!page.editing || event.button !== 0)
      return;
    event.preventDefault();
    handle.setPointerCapture(event.pointerId);
    const start = {x: event.clientX, y: event.clientY};
    const units = unitsOf(entry);
    let size = null;
    const move = e => {
      const width = Math.max(1, Math.round(entry.info.width + (e.clientX - start.x) / entry.zoom));
      const height = Math.max(1, Math.round(entry.info.height + (e.clientY - start.y) / entry.zoom));
      size = {width, height};
      entry.stage.style.outline = "2px dashed var(--outline)";
      entry.stage.style.width = `${width * entry.zoom}px`;
      entry.stage.style.height = `${height * entry.zoom}px`;
    };
    const end = () => {
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", end);
      entry.stage.style.outline = "";
      if (size)
        sendEdit("window", {window: entry.info.name, width: Math.round(size.width * units.x),
                            height: Math.round(size.height * units.y)});
      else if (entry.canvas)
        applyZoom(entry);
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", end);
  });
}

function placeBox(entry, element, box) {
  const z = entry.zoom;
  element.style.left = `${box.x * z}px`;
  element.style.top = `${box.y * z}px`;
  element.style.width = `${box.width * z}px`;
  element.style.height = `${box.height * z}px`;
}

function gridSize() {
  if (!document.getElementById("snap-grid").checked)
    return 0;
  const size = Number(document.getElementById("grid").value);
  return size >= 2 && size <= 100 ? Math.round(size) : 10;
}

// How far to shift the points `mine` (a box's edges and centre) so that
// the nearest meets one of `lines` within reach: {by, at} (at: where the
// guide goes), or null.
function nearestSnap(mine, lines) {
  let best = null;
  for (const m of mine)
    for (const line of lines)
      if (Math.abs(line - m) <= SnapDistance && (!best || Math.abs(line - m) < Math.abs(best.by)))
        best = {by: line - m, at: line};
  return best;
}

function showGuides(entry, guides) {
  for (const old of entry.overlay.querySelectorAll(".guide"))
    old.remove();
  for (const g of guides) {
    const line = document.createElement("div");
    line.className = `guide ${g.vertical ? "vertical" : "horizontal"}`;
    if (g.vertical)
      line.style.left = `${g.at * entry.zoom}px`;
    else
      line.style.top = `${g.at * entry.zoom}px`;
    entry.overlay.append(line);
  }
}

// The lines other boxes and the window offer for snapping: edges and centres.
function snapLines(entry, others) {
  const xs = [0, entry.info.width, entry.info.width / 2];
  const ys = [0, entry.info.height, entry.info.height / 2];
  for (const b of others) {
    xs.push(b.x, b.x + b.width, b.x + b.width / 2);
    ys.push(b.y, b.y + b.height, b.y + b.height / 2);
  }
  return {xs, ys};
}

// A spot's box as its gauge moves from `from` to `to` (window pixels).
function followed(spot, from, to) {
  const sx = to.width / from.width, sy = to.height / from.height;
  return {...spot, x: to.x + (spot.x - from.x) * sx, y: to.y + (spot.y - from.y) * sy,
          width: spot.width * sx, height: spot.height * sy};
}

function startDrag(event, entry, box, resizing) {
  if (!page.editing || event.button !== 0)
    return;
  event.preventDefault();
  event.stopPropagation();
  if (event.shiftKey && !resizing) {
    toggleSelected(box);
    return;
  }
  if (!isSelected(box))
    select([box]);
  const group = resizing ? [box] : entry.boxes.filter(isSelected);
  const groupKeys = group.map(b => b.key.toLowerCase());
  const spots = entry.boxes.filter(b => b.serves && groupKeys.includes(b.serves.toLowerCase()) &&
                                        !group.includes(b));
  const others = entry.boxes.filter(b => !group.includes(b) && !spots.includes(b));
  const lines = snapLines(entry, others);
  const bounds = {x: Math.min(...group.map(b => b.x)), y: Math.min(...group.map(b => b.y))};
  bounds.width = Math.max(...group.map(b => b.x + b.width)) - bounds.x;
  bounds.height = Math.max(...group.map(b => b.y + b.height)) - bounds.y;
  box.element.setPointerCapture(event.pointerId);
  const start = {x: event.clientX, y: event.clientY};
  const drag = {moved: false, dx: 0, dy: 0, place: {...box}, element: box.element};
  layout.drag = drag;
  const move = moveEvent => {
    const rawX = (moveEvent.clientX - start.x) / entry.zoom;
    const rawY = (moveEvent.clientY - start.y) / entry.zoom;
    if (Math.abs(rawX) + Math.abs(rawY) >= 1)
      drag.moved = true;
    const grid = gridSize();
    const guides = [];
    if (resizing) {
      let width = Math.max(1, Math.round(box.width + rawX));
      let height = Math.max(1, Math.round(box.height + rawY));
      const right = nearestSnap([box.x + width], lines.xs);
      if (right) {
        width += right.by;
        guides.push({vertical: true, at: right.at});
      } else if (grid) {
        width = Math.max(1, Math.round((box.x + width) / grid) * grid - box.x);
      }
      if (!moveEvent.shiftKey) {
        height = Math.max(1, Math.round(width / box.aspect));
      } else {
        const bottom = nearestSnap([box.y + height], lines.ys);
        if (bottom) {
          height += bottom.by;
          guides.push({vertical: false, at: bottom.at});
        }
      }
      drag.place = {...box, width: Math.max(1, width), height: Math.max(1, height)};
      placeBox(entry, box.element, drag.place);
      for (const spot of spots)
        placeBox(entry, spot.element, followed(spot, box, drag.place));
    } else {
      let dx = Math.round(rawX), dy = Math.round(rawY);
      const b = {x: bounds.x + dx, y: bounds.y + dy};
      const snapX = nearestSnap([b.x, b.x + bounds.width / 2, b.x + bounds.width], lines.xs);
      if (snapX) {
        dx += Math.round(snapX.by);
        guides.push({vertical: true, at: snapX.at});
      } else if (grid) {
        dx = Math.round(b.x / grid) * grid - bounds.x;
      }
      const snapY = nearestSnap([b.y, b.y + bounds.height / 2, b.y + bounds.height], lines.ys);
      if (snapY) {
        dy += Math.round(snapY.by);
        guides.push({vertical: false, at: snapY.at});
      } else if (grid) {
        dy = Math.round(b.y / grid) * grid - bounds.y;
      }
      drag.dx = dx;
      drag.dy = dy;
      for (const g of [...group, ...spots])
        placeBox(entry, g.element, {...g, x: g.x + dx, y: g.y + dy});
    }
    showGuides(entry, guides);
  };
  const end = endEvent => {
    box.element.removeEventListener("pointermove", move);
    box.element.removeEventListener("pointerup", end);
    box.element.removeEventListener("pointercancel", end);
    layout.drag = null;
    showGuides(entry, []);
    if (!drag.moved) {
      drawBoxes(entry);
      return;
    }
    // Dropped on another window: the selection moves there (clipboard.js).
    if (!resizing && endEvent.type === "pointerup" && dropOnWindow(entry, box, group, start, endEvent))
      return;
    const units = unitsOf(entry);
    if (resizing) {
      const p = drag.place;
      sendEdit("move", {window: box.window, key: box.key, width: Math.max(1, Math.round(p.width * units.x)),
                        height: Math.max(1, Math.round(p.height * units.y))});
    } else {
      sendMoves(group.map(g => {
        const at = unitsBox(entry, g);
        return {window: g.window, key: g.key, x: at.x + Math.round(drag.dx * units.x),
                y: at.y + Math.round(drag.dy * units.y)};
      }));
    }
  };
  box.element.addEventListener("pointermove", move);
  box.element.addEventListener("pointerup", end);
  box.element.addEventListener("pointercancel", end);
}

// A rectangle dragged over a window's empty part selects the gauges it
// touches (Shift: adds them).
function startBand(event, entry) {
  if (!page.editing || event.button !== 0 || event.target !== entry.overlay)
    return;
  event.preventDefault();
  const adding = event.shiftKey;
  const rect = entry.overlay.getBoundingClientRect();
  const at = e => ({x: (e.clientX - rect.left) / entry.zoom, y: (e.clientY - rect.top) / entry.zoom});
  const from = at(event);
  const band = document.createElement("div");
  band.className = "band";
  entry.overlay.append(band);
  entry.overlay.setPointerCapture(event.pointerId);
  let to = from;
  const area = () => ({x: Math.min(from.x, to.x), y: Math.min(from.y, to.y),
                       width: Math.abs(to.x - from.x), height: Math.abs(to.y - from.y)});
  const move = e => {
    to = at(e);
    placeBox(entry, band, area());
  };
  const end = () => {
    entry.overlay.removeEventListener("pointermove", move);
    entry.overlay.removeEventListener("pointerup", end);
    band.remove();
    const a = area();
    const touched = (entry.boxes || []).filter(b => !b.serves && !b.unplaced && b.x < a.x + a.width && a.x < b.x + b.width &&
                                                    b.y < a.y + a.height && a.y < b.y + b.height);
    if (a.width < 2 && a.height < 2)
      select(adding ? selectedBoxes() : []);
    else
      select(adding ? [...selectedBoxes(), ...touched.filter(b => !isSelected(b))] : touched);
  };
  entry.overlay.addEventListener("pointermove", move);
  entry.overlay.addEventListener("pointerup", end);
}

function select(boxes) {
  layout.selection = boxes.map(b => ({window: b.window, key: b.key}));
  for (const entry of allEntries())
    for (const element of entry.overlay.querySelectorAll(".gauge-box"))
      element.classList.toggle("selected", layout.selection.some(s =>
        sameName(s.window, entry.info.name) && sameName(s.key, element.dataset.key)));
  const first = boxes[0];
  if (first && first.korvane && boxes.length === 1)
    inspectGauge(first.label);
  showOutlineList();
  showNumbers();
}

function toggleSelected(box) {
  select(isSelected(box) ? selectedBoxes().filter(b => !(sameName(b.window, box.window) && sameName(b.key, box.key)))
                         : [...selectedBoxes(), box]);
}

// The selected boxes, the anchor first.
function selectedBoxes() {
  const found = [];
  for (const s of layout.selection)
    for (const entry of allEntries())
      if (sameName(entry.info.name, s.window))
        for (const box of entry.boxes || [])
          if (sameName(box.key, s.key))
            found.push(box);
  return found;
}

function entryOf(box) {
  return allEntries().find(e => sameName(e.info.name, box.window));
}

async function sendEdit(what, body) {
  const where = document.getElementById("edit-error");
  where.textContent = "";
  try {
    const answer = await api(`/api/layout/${what}`, body);
    if (answer.key && body.window)
      layout.selection = [{window: body.window, key: answer.key}];
    await loadLayout();
    return answer;
  } catch (error) {
    showError(where, what === "move" ? "layout" : what, error);
    redraw();
    return null;
  }
}

// A copy of the selected line, selected in its place (the server answers
// with its key).
function duplicateSelected() {
  const boxes = selectedBoxes();
  if (boxes.length === 1)
    sendEdit("duplicate", {window: boxes[0].window, key: boxes[0].key});
}

// Z-order: the selected line last (front) or first (back) in its window,
// still selected.
function restack(where) {
  const boxes = selectedBoxes();
  if (boxes.length === 1)
    sendEdit(where, {window: boxes[0].window, key: boxes[0].key});
}

// Several lines moved as one edit (one undo step).
function sendMoves(moves) {
  if (!moves.length)
    return Promise.resolve(null);
  return sendEdit("move", moves.length === 1 ? moves[0] : {moves});
}

// ---- Align, distribute, match ----

// The selected lines of the anchor's window, in units.
function selectionInUnits() {
  const boxes = selectedBoxes();
  if (!boxes.length)
    return [];
  const entry = entryOf(boxes[0]);
  return boxes.filter(b => sameName(b.window, boxes[0].window))
    .map(b => ({box: b, ...unitsBox(entry, b)}));
}

const arrangements = {
  left: items => { const x = Math.min(...items.map(i => i.x)); return items.map(i => ({x})); },
  right: items => { const r = Math.max(...items.map(i => i.x + i.width)); return items.map(i => ({x: r - i.width})); },
  top: items => { const y = Math.min(...items.map(i => i.y)); return items.map(i => ({y})); },
  bottom: items => { const b = Math.max(...items.map(i => i.y + i.height)); return items.map(i => ({y: b - i.height})); },
  "centre-x": items => {
    const c = (Math.min(...items.map(i => i.x)) + Math.max(...items.map(i => i.x + i.width))) / 2;
    return items.map(i => ({x: Math.round(c - i.width / 2)}));
  },
  "centre-y": items => {
    const c = (Math.min(...items.map(i => i.y)) + Math.max(...items.map(i => i.y + i.height))) / 2;
    return items.map(i => ({y: Math.round(c - i.height / 2)}));
  },
  // Equal gaps between neighbours, the outermost two staying.
  "distribute-x": items => spread(items, "x", "width"),
  "distribute-y": items => spread(items, "y", "height"),
  // The anchor's (the first selected) width or height. A line without a
  // height of its own takes its height from its width, as the reader does:
  // it gets the width that gives the height.
  width: items => items.map(() => ({width: items[0].width})),
  height: items => items.map(i => i.line && i.line.height !== null
    ? {height: items[0].height}
    : {width: Math.max(1, Math.round(items[0].height * i.width / i.height))}),
};

function spread(items, at, size) {
  const order = [...items].sort((a, b) => a[at] - b[at]);
  const first = order[0], last = order[order.length - 1];
  const total = order.reduce((sum, i) => sum + i[size], 0);
  const gap = (last[at] + last[size] - first[at] - total) / (order.length - 1);
  let next = first[at];
  const placed = new Map();
  for (const i of order) {
    placed.set(i, Math.round(next));
    next += i[size] + gap;
  }
  return items.map(i => ({[at]: placed.get(i)}));
}

function arrange(how) {
  const items = selectionInUnits();
  const least = how.startsWith("distribute") ? 3 : 2;
  if (items.length < least) {
    showError(document.getElementById("edit-error"), "layout",
              `select ${least} or more gauges of one window first (Shift-click, or drag a rectangle)`);
    return;
  }
  const changes = arrangements[how](items);
  sendMoves(items.map((item, i) => ({window: item.box.window, key: item.box.key, ...changes[i]}))
    .filter((m, i) => Object.keys(changes[i]).some(k => changes[i][k] !== items[i][k])));
}

// ---- The numbers row: a line's x, y, width and height, typed ----

function showNumbers() {
  const row = document.getElementById("numbers");
  const boxes = selectedBoxes();
  const fields = ["x", "y", "width", "height"].map(name => document.getElementById(`number-${name}`));
  const title = document.getElementById("numbers-line");
  const error = document.getElementById("numbers-error");
  const warning = document.getElementById("numbers-warning");
  warning.textContent = "";
  if (boxes.length !== 1) {
    title.textContent = boxes.length ? `${boxes.length} selected` : "nothing selected";
    for (const field of fields) {
      field.value = "";
      field.disabled = true;
    }
    row.dataset.key = "";
    return;
  }
  const box = boxes[0];
  const at = unitsBox(entryOf(box), box);
  const key = `${box.window} ${box.key}`;
  title.textContent = `${box.window} ${box.key} ${box.label}`;
  warning.textContent = lineNote(entryOf(box), box);
  // Fields being typed in keep what was typed until the line changes.
  const fresh = row.dataset.key !== key || row.dataset.numbers !== JSON.stringify(at.line);
  row.dataset.key = key;
  row.dataset.numbers = JSON.stringify(at.line);
  fields.forEach((field, i) => {
    const name = ["x", "y", "width", "height"][i];
    field.disabled = false;
    const written = at.line ? at.line[name] : null;
    // A size the line leaves to the gauge shows as a hint: typing one adds it.
    const unknown = box.unplaced || (box.nosize && (name === "width" || name === "height"));
    field.placeholder = written !== null && written !== undefined ? "" : unknown ? "–" : String(at[name]);
    if (fresh) {
      field.value = written === null || written === undefined ? "" : String(written);
      error.textContent = "";
    }
  });
}

// The fields checked as the panel reader checks a line's numbers; one
// move of the line when they are good.
function applyNumbers() {
  const boxes = selectedBoxes();
  const error = document.getElementById("numbers-error");
  error.textContent = "";
  if (boxes.length !== 1)
    return;
  const box = boxes[0];
  const at = unitsBox(entryOf(box), box);
  const move = {window: box.window, key: box.key};
  for (const [name, least] of [["x", -MaxSide], ["y", -MaxSide], ["width", 1], ["height", 1]]) {
    const text = document.getElementById(`number-${name}`).value.trim();
    if (text === "")
      continue;
    if (!/^[-+]?[0-9]+$/.test(text) || Number(text) < least || Number(text) > MaxSide) {
      error.textContent = `${name} must be a whole number from ${least} to ${MaxSide}, not "${text}"`;
      document.getElementById(`number-${name}`).focus();
      return;
    }
    const written = at.line ? at.line[name] : null;
    if (Number(text) !== written)
      move[name] = Number(text);
  }
  if (move.height !== undefined && move.width === undefined && (!at.line || at.line.width === null))
    move.width = at.width; // a height needs a width before it on the line
  if (Object.keys(move).length > 2)
    sendEdit("move", move).then(answer => { if (!answer) error.textContent = document.getElementById("edit-error").textContent; });
}

// ---- The gauge list: every line of every window and texture ----

function showOutlineList() {
  const list = document.getElementById("outline-list");
  if (!list || !layout.data)
    return;
  // Sections and items keep their elements from one showing to the next:
  // a click pressed on an item as the list is shown again stays on it.
  const sections = new Map([...list.children].map(s => [s.dataset.window.toLowerCase(), s]));
  const shown = [];
  for (const entry of allEntries()) {
    const name = entry.info.name;
    let section = sections.get(name.toLowerCase());
    if (!section) {
      section = document.createElement("section");
      section.append(document.createElement("h3"), document.createElement("ul"));
    }
    section.dataset.window = name;
    const title = section.querySelector("h3");
    title.textContent = entry.info.kind === "texture" ? `${name} (texture ${entry.info.texture || ""})` : name;
    if (entry.outline)
      title.textContent += ": no Korvane gauge";
    const items = section.querySelector("ul");
    const known = new Map([...items.children].map(item => [item.firstChild.dataset.key.toLowerCase(), item]));
    const rows = [];
    const boxes = entry.boxes || [];
    const add = (box, depth) => {
      const item = known.get(box.key.toLowerCase()) || outlineItem();
      const button = item.firstChild;
      button.dataset.window = box.window;
      button.dataset.key = box.key;
      button.textContent = `${box.key} ${box.label}`;
      button.style.marginLeft = `${depth * 1.2}em`;
      button.setAttribute("aria-pressed", String(isSelected(box)));
      const note = lineNote(entry, box);
      if (note) {
        const words = document.createElement("span");
        words.className = "note";
        words.textContent = ` (${note})`;
        button.append(words);
      }
      button.title = note;
      button.classList.toggle("outside", isOutside(entry, box));
      rows.push(item);
    };
    for (const box of boxes.filter(b => !b.serves)) {
      add(box, 0);
      for (const spot of boxes.filter(b => b.serves && sameName(b.serves, box.key)))
        add(spot, 1);
    }
    for (const box of boxes.filter(b => b.serves && !boxes.some(g => !g.serves && sameName(g.key, b.serves))))
      add(box, 0);
    placeChildren(items, rows);
    shown.push(section);
  }
  placeChildren(list, shown);
}

// An item of the gauge list: a click selects its line (Shift: adds it, or
// takes it away), the line it names at the time.
function outlineItem() {
  const item = document.createElement("li");
  const button = document.createElement("button");
  button.type = "button";
  button.className = "outline-item";
  button.addEventListener("click", event => {
    const entry = allEntries().find(e => sameName(e.info.name, button.dataset.window));
    const box = entry && (entry.boxes || []).find(b => sameName(b.key, button.dataset.key));
    if (box)
      event.shiftKey ? toggleSelected(box) : select([box]);
  });
  item.append(button);
  return item;
}

// Makes `children` the children of `parent` in this order, moving only the
// ones out of place: one left in place keeps the focus and the pointer.
function placeChildren(parent, children) {
  children.forEach((child, i) => {
    if (parent.children[i] !== child)
      parent.insertBefore(child, parent.children[i] || null);
  });
  while (parent.children.length > children.length)
    parent.lastElementChild.remove();
}

// ---- Windows and textures without a Korvane gauge ----

// Their size in pixels and units: a texture's pixel_size, else size_mm,
// else as far as their lines reach.
function outlineInfo(section) {
  const lines = layout.data.gauges.filter(g => sameName(g.window, section.name) && g.x !== null && g.y !== null);
  const reach = (at, size) => Math.max(1, ...lines.map(g => g[at] + (g[size] || 0)));
  const unitsWidth = section.sizeWidth || reach("x", "width");
  const unitsHeight = section.sizeHeight || reach("y", "height");
  return {name: section.name, index: -1, kind: section.kind, texture: section.texture, gauges: [],
          width: section.kind === "texture" && section.pixelWidth ? section.pixelWidth : unitsWidth,
          height: section.kind === "texture" && section.pixelHeight ? section.pixelHeight : unitsHeight,
          unitsWidth, unitsHeight};
}

// An outline's caption and size, for its info now.
function sizeOutline(entry) {
  const info = entry.info;
  entry.figure.querySelector("figcaption").textContent =
    `${info.kind === "texture" ? info.texture || info.name : info.name}: no Korvane gauge, ${info.width} x ${info.height}`;
  entry.zoom = Math.min(1, Math.max(100, document.getElementById("panel").clientWidth) / info.width);
  entry.stage.style.width = `${info.width * entry.zoom}px`;
  entry.stage.style.height = `${info.height * entry.zoom}px`;
}

function buildOutlines() {
  const kept = layout.outlines;
  layout.outlines = [];
  const panel = document.getElementById("panel");
  for (const section of page.editing && layout.data ? layout.data.sections : []) {
    if (page.windows.some(e => sameName(e.info.name, section.name)))
      continue;
    const info = outlineInfo(section);
    // The outline of the same section stays the same element, where it is
    // on the page, whatever its size now (a size that its lines give
    // changes with every edit of them).
    const same = kept.find(e => e.figure.isConnected && sameName(e.info.name, info.name));
    if (same) {
      if (JSON.stringify(same.info) !== JSON.stringify(info)) {
        same.info = info;
        sizeOutline(same);
      }
      layout.outlines.push(same);
      continue;
    }
    const figure = document.createElement("figure");
    figure.className = "window outline-window";
    figure.dataset.window = info.name;
    const caption = document.createElement("figcaption");
    const stage = document.createElement("div");
    stage.className = "stage";
    const overlay = document.createElement("div");
    overlay.className = "overlay";
    stage.append(overlay);
    figure.append(caption, stage);
    panel.append(figure);
    const entry = {info, figure, stage, overlay, outline: true, zoom: 1};
    sizeOutline(entry);
    windowHandle(entry); // its corner sets its size_mm, as a drawn window's does
    overlay.addEventListener("pointerdown", event => startBand(event, entry));
    layout.outlines.push(entry);
  }
  for (const entry of kept)
    if (!layout.outlines.includes(entry))
      entry.figure.remove();
}

function setEditing(on) {
  page.editing = on;
  document.getElementById("edit").setAttribute("aria-pressed", String(on));
  document.getElementById("edit-bar").hidden = !on;
  document.getElementById("outline").hidden = !on;
  document.getElementById("panel").classList.toggle("editing", on);
  document.getElementById("tooltip").hidden = true;
  remember("editing", on);
  for (const hook of page.hooks.editingSet)
    hook(on);
  relayout(); // the bar above the panel takes room
  if (on)
    loadLayout();
  else
    buildOutlines();
}

// Keys while laying out: nudges, undo and redo, duplicate, z-order, remove.
function layoutKey(event) {
  const key = event.key.toLowerCase();
  if (event.ctrlKey && (key === "z" || key === "y")) {
    event.preventDefault();
    sendEdit(key === "y" || event.shiftKey ? "redo" : "undo", {});
    return true;
  }
  if (event.ctrlKey)
    return false;
  if (key === "l") {
    event.preventDefault();
    setEditing(!page.editing);
    return true;
  }
  if (!page.editing)
    return false;
  const boxes = selectedBoxes();
  const steps = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};
  if (boxes.length && steps[event.key]) {
    event.preventDefault();
    // One unit of the line, or ten with Shift; the whole selection at once.
    const by = event.shiftKey ? 10 : 1;
    sendMoves(boxes.map(box => {
      const at = unitsBox(entryOf(box), box);
      return {window: box.window, key: box.key,
              x: at.x + steps[event.key][0] * by, y: at.y + steps[event.key][1] * by};
    }));
    return true;
  }
  const single = {"d": duplicateSelected, "]": () => restack("front"), "[": () => restack("back")};
  if (boxes.length === 1 && Object.hasOwn(single, key)) {
    event.preventDefault();
    single[key]();
    return true;
  }
  if (boxes.length === 1 && (event.key === "Delete" || event.key === "Backspace")) {
    event.preventDefault();
    sendEdit("remove", {window: boxes[0].window, key: boxes[0].key}).then(() => select([]));
    return true;
  }
  if (event.key === "Escape") {
    select([]);
    return true;
  }
  return false;
}

function diffText(changes) {
  const pre = document.getElementById("save-diff");
  pre.replaceChildren();
  for (const c of changes) {
    const head = document.createElement("div");
    head.textContent = `[${c.window}] ${c.key}`;
    pre.append(head);
    for (const [text, kind, sign] of [[c.before, "removed", "-"], [c.after, "added", "+"]])
      if (text) {
        const line = document.createElement("div");
        line.className = kind;
        line.textContent = `${sign} ${text}`;
        pre.append(line);
      }
  }
}

async function saveLayout() {
  await loadLayout();
  if (!layout.data || !layout.data.changes.length)
    return;
  const dialog = document.getElementById("save-dialog");
  document.getElementById("save-file").textContent =
    `${layout.data.panel}: ${layout.data.changes.length} ${layout.data.changes.length === 1 ? "line changes" : "lines change"}; every other byte stays as it is.`;
  diffText(layout.data.changes);
  dialog.returnValue = "";
  dialog.showModal();
  dialog.addEventListener("close", async () => {
    if (dialog.returnValue !== "save")
      return;
    const answer = await sendEdit("save", {});
    if (answer)
      toast(answer.report, false);
  }, {once: true});
}

async function copyLines() {
  await loadLayout();
  const lines = (layout.data ? layout.data.changes : []).filter(c => c.after).map(c => c.after);
  const text = lines.join("\n");
  try {
    await navigator.clipboard.writeText(text);
    toast(`copied ${lines.length} changed ${lines.length === 1 ? "line" : "lines"}`, false);
  } catch (error) {
    showError(document.getElementById("edit-error"), "copy", error);
  }
}

function wireLayout() {
  document.getElementById("edit").addEventListener("click", () => setEditing(!page.editing));
  document.getElementById("undo").addEventListener("click", () => sendEdit("undo", {}));
  document.getElementById("redo").addEventListener("click", () => sendEdit("redo", {}));
  document.getElementById("save").addEventListener("click", saveLayout);
  document.getElementById("copy").addEventListener("click", copyLines);
  document.getElementById("add").addEventListener("click", () => {
    const first = selectedBoxes()[0];
    const entry = (first && page.windows.find(e => sameName(e.info.name, first.window))) || page.windows[0];
    if (entry)
      sendEdit("add", {window: entry.info.name, gauge: document.getElementById("add-gauge").value,
                       x: 0, y: 0});
  });
  document.getElementById("duplicate").addEventListener("click", duplicateSelected);
  document.getElementById("remove").addEventListener("click", () => {
    const boxes = selectedBoxes();
    if (boxes.length === 1)
      sendEdit("remove", {window: boxes[0].window, key: boxes[0].key}).then(() => select([]));
  });
  for (const button of document.querySelectorAll("[data-arrange]"))
    button.addEventListener("click", () => arrange(button.dataset.arrange));
  for (const name of ["x", "y", "width", "height"])
    document.getElementById(`number-${name}`).addEventListener("keydown", event => {
      if (event.key === "Enter") {
        event.preventDefault();
        applyNumbers();
      }
    });
  const mouse = document.getElementById("show-mouse");
  mouse.checked = remembered("mouseRectangles", false);
  mouse.addEventListener("change", () => {
    remember("mouseRectangles", mouse.checked);
    redraw();
  });
  const grid = document.getElementById("snap-grid");
  grid.checked = remembered("snapGrid", false);
  grid.addEventListener("change", () => remember("snapGrid", grid.checked));
  page.hooks.windowsBuilt.push(entry => {
    windowHandle(entry);
    if (!entry.banded) {
      entry.banded = true;
      entry.overlay.addEventListener("pointerdown", event => startBand(event, entry));
    }
    drawBoxes(entry);
  });
  page.hooks.panelKey.push(layoutKey);
  let lastSession = null;
  page.hooks.stateShown.push(state => {
    // A fresh session (an added or removed gauge, a reset) places anew.
    // Windows built anew (another size) take the outlines off the page.
    if (state.session !== lastSession || layout.outlines.some(entry => !entry.figure.isConnected)) {
      lastSession = state.session;
      loadLayout();
    } else if (allEntries().some(entry => entry.boxes && JSON.stringify(entry.info.gauges.map(g => [g.x, g.y, g.width, g.height])) !==
               JSON.stringify(entry.boxes.filter(b => b.korvane).map(b => [b.x, b.y, b.width, b.height])))) {
      redraw();
    }
  });
  if (remembered("editing", false))
    setEditing(true);
}

window.addEventListener("DOMContentLoaded", wireLayout);
