// Copy, cut and paste of gauge lines while laying out, moving them to
// another window, and the z-order, from the keys (Ctrl or Cmd with C, X
// and V), from the edit bar's More menu (also a right click on a gauge),
// and by dragging the selection onto another window.
//
// The clipboard holds the lines' text as the server gives it, with their
// numbers, and the click spots of each Korvane gauge copied go with it: a
// copy's knobs work. The same text goes to the system clipboard, so that a
// copy can be pasted into another panel's page or a text editor; a paste of
// text that did not come from this page sends it as it is, and the server
// reads it as the panel reader would. A paste goes into the window under
// the pointer, or the selection's, or the one it was copied from, shifted
// down and right until it covers no line at the same place.
"use strict";

const PasteShift = 10; // units a paste moves down and right to be seen

const clipboard = {
  copied: null,    // {window, lines: [{text, x, y, spot}], text}
  pointer: null,   // the section name of the window under the pointer
  justCopied: false,
  pasting: null,   // the paste the keys began, until the page's paste event
};

const isField = target => target instanceof HTMLInputElement || target instanceof HTMLSelectElement ||
  target instanceof HTMLTextAreaElement || (target instanceof HTMLElement && target.isContentEditable);

// The selected gauges (no spots), their window the anchor's, and the click
// spots that serve them.
function selectionWithSpots() {
  const boxes = selectedBoxes();
  if (!boxes.length || !layout.data)
    return [];
  const window = boxes[0].window;
  const chosen = boxes.filter(b => sameName(b.window, window));
  const keys = chosen.map(b => b.key.toLowerCase());
  const lines = layout.data.gauges.filter(g => sameName(g.window, window));
  const picked = lines.filter(g => keys.includes(g.key.toLowerCase()));
  const spots = lines.filter(g => g.serves && keys.includes(g.serves.toLowerCase()) && !picked.includes(g));
  return [...picked.map(g => ({line: g, spot: false})), ...spots.map(g => ({line: g, spot: true}))];
}

function copySelection() {
  const chosen = selectionWithSpots();
  if (!chosen.length)
    return false;
  const lines = chosen.map(({line, spot}) => ({text: line.text, x: line.x, y: line.y, spot}));
  clipboard.copied = {window: chosen[0].line.window, lines, text: lines.map(l => l.text).join("\n")};
  clipboard.justCopied = true;
  setTimeout(() => { clipboard.justCopied = false; }, 0);
  toast(`copied ${lines.length} ${lines.length === 1 ? "line" : "lines"}`, false);
  return true;
}

async function cutSelection() {
  const chosen = selectionWithSpots();
  if (!copySelection())
    return;
  const answer = await sendEdit("remove", {lines: chosen.map(({line}) => ({window: line.window, key: line.key}))});
  if (answer)
    select([]);
}

// Where a paste goes: under the pointer, the selection's window, or where
// it was copied from.
function pasteWindow() {
  const names = allEntries().map(e => e.info.name);
  const first = selectedBoxes()[0];
  for (const name of [clipboard.pointer, first && first.window, clipboard.copied && clipboard.copied.window])
    if (name && names.some(n => sameName(n, name)))
      return names.find(n => sameName(n, name));
  return names[0];
}

// The lines shifted by the first multiple of PasteShift that puts the
// first placed one where no line of the window is.
function shifted(window, lines) {
  const first = lines.find(l => l.x !== null && l.y !== null);
  const taken = layout.data.gauges.filter(g => sameName(g.window, window) && g.x !== null && g.y !== null);
  let by = 0;
  while (first && taken.some(g => g.x === first.x + by && g.y === first.y + by))
    by += PasteShift;
  return lines.map(l => l.x === null || l.y === null ? {text: l.text} : {text: l.text, x: l.x + by, y: l.y + by});
}

async function pasteLines(lines) {
  const window = pasteWindow();
  if (!window || !lines.length || !layout.data)
    return;
  const answer = await sendEdit("paste", {window, lines: lines.map(({text, x, y}) => ({text, x, y}))});
  if (!answer)
    return;
  const keys = answer.keys.filter((key, i) => !lines[i].spot);
  layout.selection = keys.map(key => ({window, key}));
  redraw();
}

function pasteCopied() {
  if (clipboard.copied)
    pasteLines(shifted(pasteWindow(), clipboard.copied.lines).map((l, i) => ({...l, spot: clipboard.copied.lines[i].spot})));
}

// Text pasted from elsewhere: each line as it is, where its numbers put it.
function pasteText(text) {
  const lines = text.split(/\r?\n/).filter(line => line.trim()).map(line => ({text: line}));
  pasteLines(lines);
}

// Lines moved to another window as one edit, their spots along (on the
// server); the moved gauges selected there.
async function transfer(to, moves) {
  const answer = await sendEdit("transfer", {to, moves});
  if (!answer)
    return;
  layout.selection = answer.keys.slice(0, moves.length).map(key => ({window: to, key}));
  redraw();
}

// The selection moved to another window.
function moveSelection(to) {
  const chosen = selectionWithSpots().filter(c => !c.spot);
  if (!chosen.length)
    return;
  // Lines that do not fit the window where they are go to its top left
  // corner, as they lie to each other.
  const section = layout.data.sections.find(s => sameName(s.name, to));
  const placed = chosen.map(c => c.line).filter(l => l.x !== null && l.y !== null);
  const left = Math.min(...placed.map(l => l.x)), top = Math.min(...placed.map(l => l.y));
  const right = Math.max(...placed.map(l => l.x + (l.width || 0)));
  const bottom = Math.max(...placed.map(l => l.y + (l.height || 0)));
  const outside = placed.length && section && (left < 0 || top < 0 ||
    (section.sizeWidth && right > section.sizeWidth) || (section.sizeHeight && bottom > section.sizeHeight));
  const moves = chosen.map(({line}) => outside && line.x !== null && line.y !== null
    ? {window: line.window, key: line.key, x: line.x - left, y: line.y - top}
    : {window: line.window, key: line.key});
  transfer(to, moves);
}

// The window of another overlay than `from` at a page point, if any.
function windowAt(x, y, from) {
  for (const element of document.elementsFromPoint(x, y)) {
    const overlay = element.closest(".overlay");
    if (!overlay || overlay === from.overlay)
      continue;
    const r = overlay.getBoundingClientRect();
    const entry = allEntries().find(e => e.overlay === overlay);
    if (entry && x >= r.left && x < r.right && y >= r.top && y < r.bottom)
      return entry;
  }
  return null;
}

// A drag of `group` (by `box`, from the pointer at `start`) that ends over
// another window moves it there, the dragged box's corner where the
// pointer left it, the others as they lay to it. Called by the drag.
function dropOnWindow(from, box, group, start, end) {
  const to = windowAt(end.clientX, end.clientY, from);
  if (!to)
    return false;
  const source = from.overlay.getBoundingClientRect(), target = to.overlay.getBoundingClientRect();
  // Where the dragged box's corner is, in the other window's units.
  const units = unitsOf(to);
  const left = (end.clientX - (start.x - (source.left + box.x * from.zoom)) - target.left) / to.zoom;
  const top = (end.clientY - (start.y - (source.top + box.y * from.zoom)) - target.top) / to.zoom;
  const anchor = unitsBox(from, box);
  const at = {x: Math.round(left * units.x), y: Math.round(top * units.y)};
  transfer(to.info.name, group.filter(g => !g.serves).map(g => {
    const own = unitsBox(from, g);
    return {window: g.window, key: g.key, x: at.x + own.x - anchor.x, y: at.y + own.y - anchor.y};
  }));
  return true;
}

function clipboardKey(event) {
  if (!page.editing || screenView.on || !(event.ctrlKey || event.metaKey) || event.altKey || isField(event.target) ||
      document.querySelector("dialog[open]"))
    return;
  const key = event.key.toLowerCase();
  // Text selected on the page (the log, the inspector) is copied as text.
  const selected = getSelection();
  if ((key === "c" || key === "x") && selected && !selected.isCollapsed)
    return;
  if (key === "c" || key === "x") {
    // Left to the browser as well, whose copy event takes the text.
    if (key === "c")
      copySelection();
    else
      cutSelection();
  } else if (key === "v" && clipboard.copied) {
    // The page's paste event, if the browser sends one, may bring text
    // from elsewhere; without one the page's own clipboard is pasted.
    clearTimeout(clipboard.pasting);
    clipboard.pasting = setTimeout(() => {
      clipboard.pasting = null;
      pasteCopied();
    }, 0);
  }
}

function clipboardEvent(event) {
  if (!page.editing || screenView.on || isField(event.target))
    return;
  if (event.type === "paste") {
    const text = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
    if (!clipboard.pasting && !text)
      return;
    event.preventDefault();
    clearTimeout(clipboard.pasting);
    clipboard.pasting = null;
    if (clipboard.copied && (!text || text === clipboard.copied.text))
      pasteCopied();
    else
      pasteText(text);
  } else if (clipboard.justCopied && event.clipboardData) {
    event.clipboardData.setData("text/plain", clipboard.copied.text);
    event.preventDefault();
  }
}

// ---- The More menu ----

function closeMenu() {
  const menu = document.getElementById("more-menu");
  menu.hidden = true;
  document.getElementById("more").setAttribute("aria-expanded", "false");
}

// Opens the menu at a page point, its items enabled as the selection allows.
function openMenu(x, y) {
  const menu = document.getElementById("more-menu");
  const chosen = selectionWithSpots();
  const single = selectedBoxes().length === 1;
  for (const [id, on] of [["duplicate", single], ["menu-copy", chosen.length], ["menu-cut", chosen.length],
                          ["menu-paste", clipboard.copied], ["menu-front", single], ["menu-back", single]])
    document.getElementById(id).disabled = !on;
  const targets = document.getElementById("menu-windows");
  targets.replaceChildren();
  const from = chosen.length ? chosen[0].line.window : null;
  for (const section of (layout.data ? layout.data.sections : []).filter(s => from && !sameName(s.name, from))) {
    const item = document.createElement("button");
    item.type = "button";
    item.setAttribute("role", "menuitem");
    item.dataset.to = section.name;
    item.textContent = section.title ? `${section.name} (${section.title})` : section.name;
    item.addEventListener("click", () => moveSelection(section.name));
    targets.append(item);
  }
  document.getElementById("menu-move").hidden = !targets.children.length;
  menu.hidden = false;
  document.getElementById("more").setAttribute("aria-expanded", "true");
  // Placed on the page in view, it scrolls with what it was opened on.
  const box = menu.getBoundingClientRect();
  menu.style.left = `${scrollX + Math.max(0, Math.min(x, innerWidth - box.width))}px`;
  menu.style.top = `${scrollY + Math.max(0, Math.min(y, innerHeight - box.height))}px`;
  menu.querySelector("button:not([disabled])")?.focus();
}

function wireClipboard() {
  document.addEventListener("keydown", clipboardKey);
  for (const type of ["copy", "cut", "paste"])
    document.addEventListener(type, clipboardEvent);
  const actions = {"menu-copy": copySelection, "menu-cut": cutSelection, "menu-paste": pasteCopied,
                   "menu-front": () => restack("front"), "menu-back": () => restack("back")};
  for (const [id, action] of Object.entries(actions))
    document.getElementById(id).addEventListener("click", action);
  // Every item closes the menu (Duplicate's own action is layout.js's).
  document.getElementById("more-menu").addEventListener("click", event => {
    if (event.target.closest("button"))
      closeMenu();
  });
  const more = document.getElementById("more");
  more.addEventListener("click", () => {
    if (!document.getElementById("more-menu").hidden)
      return closeMenu();
    const r = more.getBoundingClientRect();
    openMenu(r.left, r.bottom);
  });
  document.addEventListener("pointerdown", event => {
    if (!event.target.closest("#more-menu, #more"))
      closeMenu();
  });
  // Escape closes the menu, the arrows go from item to item: neither
  // reaches the page's keys (which would clear or nudge the selection).
  const menu = document.getElementById("more-menu");
  menu.addEventListener("keydown", event => {
    const items = [...menu.querySelectorAll("button:not([disabled])")].filter(b => b.offsetParent);
    const at = items.indexOf(document.activeElement);
    if (event.key === "Escape") {
      closeMenu();
      more.focus();
    } else if ((event.key === "ArrowDown" || event.key === "ArrowUp") && items.length) {
      const by = event.key === "ArrowDown" ? 1 : -1;
      items[at < 0 ? (by > 0 ? 0 : items.length - 1) : (at + by + items.length) % items.length].focus();
    } else {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
  });
  // A right click on a gauge selects it (unless it is selected) and opens
  // the menu there.
  document.addEventListener("contextmenu", event => {
    const element = event.target.closest && event.target.closest(".gauge-box");
    if (!page.editing || !element)
      return;
    const entry = allEntries().find(e => e.overlay.contains(element));
    const box = entry && (entry.boxes || []).find(b => b.element === element);
    if (!box)
      return;
    event.preventDefault();
    if (!isSelected(box))
      select([box]);
    openMenu(event.clientX, event.clientY);
  });
  // The window under the pointer takes a paste; while gauges are dragged,
  // another window under it is marked as the one they would move to.
  document.addEventListener("pointermove", event => {
    const overlay = event.target.closest && event.target.closest(".overlay");
    const entry = overlay && allEntries().find(e => e.overlay === overlay);
    clipboard.pointer = entry ? entry.info.name : null;
    const from = layout.drag && entryOf(layout.drag.place);
    const target = from && windowAt(event.clientX, event.clientY, from);
    for (const e of allEntries())
      e.stage.classList.toggle("drop-target", e === target);
  });
  document.addEventListener("pointerup", () => {
    for (const e of allEntries())
      e.stage.classList.remove("drop-target");
  });
}

window.addEventListener("DOMContentLoaded", wireClipboard);
