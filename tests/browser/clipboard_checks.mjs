// The editor's clipboard in the real page, on both panels of run.mjs:
// lines copied into another window and into their own (shifted to be
// seen), cut and pasted, a Korvane gauge moved to another window with its
// click spot, and the z-order from the More menu; saved after each edit and
// compared byte for byte with the file as it must be, then undone to the
// file as it was. run.mjs runs them (clipboardChecks).
import {readFileSync} from "node:fs";
import {atRest, sleep, waitFor} from "./harness.mjs";

// What each panel offers the checks: the line copied, the windows its
// copies go to, the Korvane gauge moved (with the key of its click spot,
// and whether it fits the other window where it is) and the line put in
// front. The lines' texts are read from the file as the checks before left
// it.
const Panels = {
  cockpit: {
    eol: "\r\n",
    copy: {window: "Window00", key: "gauge04"}, // tabs between its numbers
    into: "Window02",
    cut: "Window01", // a window without a Korvane gauge, its height from its lines
    move: {window: "Window00", key: "gauge01", spot: null, to: "Window01", fits: true},
    drag: {window: "Window02", key: "gauge20", spot: null, to: "Window01"},
    order: {window: "Window00", key: "gauge00"},
  },
  workbench: {
    eol: "\n",
    copy: {window: "Window02", key: "gauge01"},
    into: "Window00",
    cut: "VCockpit01",
    move: {window: "Window00", key: "gauge03", spot: "gauge08", to: "Window02", fits: false},
    drag: {window: "Window00", key: "gauge04", spot: "gauge09", to: "Window02"},
    order: {window: "Window02", key: "gauge00"},
  },
};

// The gauge lines of a section of the file: text (without its ending),
// key, number and x and y.
function sectionLines(text, section) {
  const lines = text.split("\n").map(line => line.replace(/\r$/, ""));
  const start = lines.findIndex(line => line.toLowerCase() === `[${section.toLowerCase()}]`);
  if (start < 0)
    throw new Error(`no section [${section}] in the file`);
  const found = [];
  for (let i = start + 1; i < lines.length && !lines[i].startsWith("["); ++i) {
    const match = /^(gauge(\d+))=[^,]*,\s*(-?\d+)\s*,\s*(-?\d+)/i.exec(lines[i]) || /^(gauge(\d+))=/i.exec(lines[i]);
    if (match)
      found.push({text: lines[i], key: match[1], number: Number(match[2]),
                  x: match[3] === undefined ? null : Number(match[3]), y: match[4] === undefined ? null : Number(match[4])});
  }
  return found;
}

function lineOfFile(text, section, key) {
  const line = sectionLines(text, section).find(l => l.key.toLowerCase() === key.toLowerCase());
  if (!line)
    throw new Error(`no line ${key} in [${section}]`);
  return line;
}

// A line under another key, its x and y moved by dx and dy (blanks kept).
function rekeyed(line, key, dx = 0, dy = 0) {
  const fields = line.text.slice(line.text.indexOf("=") + 1).split(",");
  for (const [i, by] of [[1, dx], [2, dy]])
    fields[i] = fields[i].replace(/-?\d+/, n => String(Number(n) + by));
  return `${key}=${fields.join(",")}`;
}

// The file with lines added after a section's last gauge line, under its
// next free keys; gives the text and the keys.
function withPasted(text, section, make, eol) {
  const lines = sectionLines(text, section);
  const last = lines[lines.length - 1];
  let next = Math.max(...lines.map(l => l.number)) + 1;
  const keys = [];
  const added = make.map(m => {
    const key = `gauge${String(next++).padStart(2, "0")}`;
    keys.push(key);
    return m(key);
  });
  const at = text.indexOf(last.text + eol);
  const end = at + last.text.length + eol.length;
  return {text: text.slice(0, end) + added.map(line => line + eol).join("") + text.slice(end), keys};
}

function without(text, lines, eol) {
  for (const line of lines)
    text = text.replace(line + eol, "");
  return text;
}

// Saves from the page and waits for the file to hold exactly `expected`.
async function saveAs(page, file, expected, what) {
  await page.click("#save");
  await waitFor("the save dialog", () => page.isVisible("#save-dialog"));
  await page.click("#save-confirm");
  await waitFor(`${what} saved`, async () => readFileSync(file, "latin1") === expected).catch(() => {
    throw new Error(`${what}: the file saved is ${JSON.stringify(readFileSync(file, "latin1"))}, ` +
                    `not ${JSON.stringify(expected)}`);
  });
}

const selectedKeys = page => page.evaluate(() => layout.selection.map(s => `${s.window} ${s.key}`).join(", "));

async function selectLine(page, window, key) {
  await page.click(`.outline-item[data-window="${window}"][data-key="${key}"]`);
  await waitFor(`${window} ${key} selected`, async () => (await selectedKeys(page)).toLowerCase() ===
    `${window} ${key}`.toLowerCase());
}

// The pointer over a window, so that a paste goes there.
async function pointAt(page, window) {
  const point = await page.evaluate(name => {
    const entry = allEntries().find(e => e.info.name === name);
    entry.figure.scrollIntoView({block: "center"});
    const r = entry.overlay.getBoundingClientRect();
    // A point of the window that nothing covers.
    for (let y = r.top + 4; y < r.bottom; y += 8)
      for (let x = r.left + 4; x < r.right; x += 8) {
        const there = document.elementFromPoint(x, y);
        if (there && there.closest(".overlay") === entry.overlay)
          return {x, y};
      }
    return null;
  }, window);
  if (!point)
    throw new Error(`no point of ${window} is in view`);
  await page.mouse.move(point.x, point.y);
  await waitFor(`the pointer over ${window}`, () => page.evaluate(name => clipboard.pointer === name, window));
}


// The panel file as the page's edits make it.
const editedText = page => page.evaluate(async () => (await fetch("/api/panel.cfg")).text());

async function undoAll(page, times) {
  for (let i = 0; i < times; ++i) {
    const before = await editedText(page);
    await page.click("#undo");
    await waitFor("the undo made", async () => (await editedText(page)) !== before);
  }
}

async function menu(page, item) {
  await page.click("#more");
  await waitFor("the menu open", () => page.isVisible("#more-menu"));
  await page.click(item);
  await waitFor("the menu closed", async () => !(await page.isVisible("#more-menu")));
}

function copyAndPaste(p) {
  return async ({page, file}) => {
    const before = readFileSync(file, "latin1");
    const line = lineOfFile(before, p.copy.window, p.copy.key);
    if (sectionLines(before, p.into).some(l => l.x === line.x && l.y === line.y))
      throw new Error(`[${p.into}] has a line at ${line.x}, ${line.y} already`);
    await selectLine(page, p.copy.window, p.copy.key);
    // Text selected on the page is copied as text, not as the gauge.
    await page.evaluate(() => {
      clipboard.copied = null;
      const range = document.createRange();
      range.selectNodeContents(document.getElementById("edit-status"));
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    await page.keyboard.press("Control+C");
    if (await page.evaluate(() => clipboard.copied !== null))
      throw new Error("Ctrl+C over selected text copied the gauge");
    await page.evaluate(() => getSelection().removeAllRanges());
    await page.keyboard.press("Control+C");
    // Typed in a number field, Ctrl+V pastes into the field, not a line.
    // Each request the page makes is noted as it is made; a paste goes out
    // within two turns of the page's timers after its key.
    await page.evaluate(() => {
      window.sentEdits = [];
      window.unwatchedFetch = window.fetch;
      window.fetch = (url, ...more) => {
        if (String(url).startsWith("/api/layout/"))
          window.sentEdits.push(String(url));
        return window.unwatchedFetch(url, ...more);
      };
    });
    await page.focus("#number-x");
    await page.keyboard.press("Control+V");
    const sent = await page.evaluate(async () => {
      for (let turn = 0; turn < 2; ++turn)
        await new Promise(resolve => setTimeout(resolve, 0));
      window.fetch = window.unwatchedFetch;
      return window.sentEdits;
    });
    if (sent.length || (await editedText(page)) !== before)
      throw new Error(`Ctrl+V in a number field pasted a gauge line (${JSON.stringify(sent)})`);
    await page.click(`.outline-item[data-window="${p.copy.window}"][data-key="${p.copy.key}"]`);

    // Into another window, where it was.
    await pointAt(page, p.into);
    await page.keyboard.press("Control+V");
    const copied = withPasted(before, p.into, [key => rekeyed(line, key)], p.eol).text;
    await saveAs(page, file, copied, "a copy in another window");
    // Into its own window: shifted off the original.
    await pointAt(page, p.copy.window);
    await page.keyboard.press("Control+V");
    const again = withPasted(copied, p.copy.window, [key => rekeyed(line, key, 10, 10)], p.eol);
    await saveAs(page, file, again.text, "a copy in its own window");
    await waitFor("the copy selected", async () => (await selectedKeys(page)) === `${p.copy.window} ${again.keys[0]}`);
    // The copy cut, and pasted into a third window, where it was.
    await page.keyboard.press("Control+X");
    await waitFor("the cut made", async () => (await editedText(page)) === copied);
    await pointAt(page, p.cut);
    await page.keyboard.press("Control+V");
    const cut = withPasted(copied, p.cut, [key => rekeyed(line, key, 10, 10)], p.eol).text;
    await saveAs(page, file, cut, "a cut pasted");
    await undoAll(page, 4);
    await saveAs(page, file, before, "the pastes and the cut undone");
  };
}

function moveToWindow(p) {
  return async ({page, file}) => {
    const before = readFileSync(file, "latin1");
    const gone = [lineOfFile(before, p.move.window, p.move.key)];
    if (p.move.spot)
      gone.push(lineOfFile(before, p.move.window, p.move.spot));
    await selectLine(page, p.move.window, p.move.key);
    await menu(page, `#menu-windows button[data-to="${p.move.to}"]`);
    // Where they are, or at the window's top left corner.
    const dx = p.move.fits ? 0 : -Math.min(...gone.map(l => l.x));
    const dy = p.move.fits ? 0 : -Math.min(...gone.map(l => l.y));
    const moved = withPasted(without(before, gone.map(l => l.text), p.eol), p.move.to,
                             gone.map(l => key => rekeyed(l, key, dx, dy)), p.eol);
    await saveAs(page, file, moved.text, "the gauge moved");
    await waitFor("the gauge selected in its new window", async () =>
      (await selectedKeys(page)) === `${p.move.to} ${moved.keys[0]}`);
    if (p.move.spot) {
      const serves = await page.evaluate(([w, key]) => lineOf(w, key)?.serves, [p.move.to, moved.keys[1]]);
      if (serves !== moved.keys[0])
        throw new Error(`the moved click spot serves ${serves}, not ${moved.keys[0]}`);
    }
    await undoAll(page, 1);
    await saveAs(page, file, before, "the move undone");
  };
}

// Dragged onto another window, a gauge (and its click spot) moves there,
// its corner where the drag left it.
function dragToWindow(p) {
  return async ({page, file}) => {
    const before = readFileSync(file, "latin1");
    const gone = [lineOfFile(before, p.drag.window, p.drag.key)];
    if (p.drag.spot)
      gone.push(lineOfFile(before, p.drag.window, p.drag.spot));
    const size = page.viewportSize();
    // Both windows in view at once.
    await page.setViewportSize({width: size.width, height: 2400});
    let at;
    try {
      await selectLine(page, p.drag.window, p.drag.key);
      await sleep(200);
      at = await page.evaluate(([from, key, to]) => {
        const source = allEntries().find(e => e.info.name === from);
        const target = allEntries().find(e => e.info.name === to);
        const box = source.boxes.find(b => b.key === key);
        const r = box.element.getBoundingClientRect(), t = target.overlay.getBoundingClientRect();
        // Held a third into it, away from its corner's handle.
        const start = {x: Math.round(r.left + r.width / 3), y: Math.round(r.top + r.height / 3)};
        // The box's corner 20 and 30 pixels into the other window.
        const end = {x: Math.round(t.left + 20 * target.zoom + start.x - r.left),
                     y: Math.round(t.top + 30 * target.zoom + start.y - r.top)};
        const units = unitsOf(target);
        return {start, end, x: 20 * units.x, y: 30 * units.y};
      }, [p.drag.window, p.drag.key, p.drag.to]);
      await page.mouse.move(at.start.x, at.start.y);
      await page.mouse.down();
      await page.mouse.move(at.end.x, at.end.y, {steps: 8});
      await waitFor("the other window marked", () => page.evaluate(to =>
        allEntries().find(e => e.info.name === to).stage.classList.contains("drop-target"), p.drag.to));
      await page.mouse.up();
      await waitFor("the gauge moved", async () => !(await editedText(page)).includes(gone[0].text));
    } finally {
      await page.setViewportSize(size);
    }
    // Where the pointer left it, to a unit, the spot at its offset.
    const edited = await editedText(page);
    const landed = sectionLines(edited, p.drag.to).slice(-gone.length);
    const dx = landed[0].x - gone[0].x, dy = landed[0].y - gone[0].y;
    if (Math.abs(landed[0].x - at.x) > 1 || Math.abs(landed[0].y - at.y) > 1)
      throw new Error(`the gauge landed at ${landed[0].x}, ${landed[0].y}, not ${at.x}, ${at.y}`);
    const moved = withPasted(without(before, gone.map(l => l.text), p.eol), p.drag.to,
                             gone.map(l => key => rekeyed(l, key, dx, dy)), p.eol);
    await saveAs(page, file, moved.text, "the gauge dragged to another window");
    await undoAll(page, 1);
    await saveAs(page, file, before, "the drag undone");
  };
}

// Text pasted from elsewhere (another panel's page, an editor) lands where
// its numbers put it, in the selection's window; text that is no gauge
// line is refused with the reason.
function pasteFromElsewhere(p) {
  return async ({page, file}) => {
    const before = readFileSync(file, "latin1");
    await selectLine(page, p.order.window, p.order.key);
    await page.mouse.move(1, 1);
    const paste = text => page.evaluate(text => {
      const data = new DataTransfer();
      data.setData("text/plain", text);
      document.body.dispatchEvent(new ClipboardEvent("paste", {clipboardData: data, bubbles: true}));
    }, text);
    await paste("[Window09]\nvisible=1");
    await waitFor("the refusal shown", async () =>
      (await page.textContent("#edit-error")).includes("reads KEY=MODULE!GAUGE"));
    const lines = ["gauge07=Other!Note2, 5, 6 ; from elsewhere", "gauge31=Other!Note3,\t7,\t8"];
    await paste(lines.join("\r\n") + "\r\n");
    const pasted = withPasted(before, p.order.window, lines.map(line => key => `${key}${line.slice(line.indexOf("="))}`), p.eol);
    await saveAs(page, file, pasted.text, "the text pasted");
    await undoAll(page, 1);
    await saveAs(page, file, before, "the text paste undone");
  };
}

function zOrder(p, expectChanged, saveAndDiff) {
  return async ({page, file}) => {
    const before = readFileSync(file, "latin1");
    const lines = before.split("\n");
    const first = lines.findIndex(line => line.startsWith(`[${p.order.window}]`));
    const own = lines.findIndex((line, i) => i > first && line.startsWith(`${p.order.key}=`));
    let last = own;
    for (let i = own + 1; i < lines.length && !lines[i].startsWith("["); ++i)
      if (/^gauge\d+=/i.test(lines[i]))
        last = i;
    await selectLine(page, p.order.window, p.order.key);
    await menu(page, "#menu-front");
    // The line the window's last gauge line, those after it up by one.
    const expected = [];
    for (let i = own; i < last; ++i)
      expected.push([i + 1, lines[i + 1]]);
    expected.push([last + 1, lines[own]]);
    expectChanged(await saveAndDiff(page, file, before), expected, "to the front");
    // Sent back from the menu of a right click on its outline.
    const point = await page.evaluate(([w, key]) => {
      const entry = allEntries().find(e => e.info.name === w);
      entry.figure.scrollIntoView({block: "center"});
      const r = entry.boxes.find(b => b.key === key).element.getBoundingClientRect();
      return {x: r.left + r.width / 3, y: r.top + r.height / 3};
    }, [p.order.window, p.order.key]);
    await page.mouse.click(point.x, point.y, {button: "right"});
    await waitFor("the menu open at the gauge", () => page.isVisible("#more-menu"));
    await page.click("#menu-back");
    await saveAs(page, file, before, "back to the back");
    await undoAll(page, 2);
    if ((await editedText(page)) !== before)
      throw new Error("the z-order undone is not the file as it was");
  };
}

// The More button takes the place of the Duplicate button that the bar
// held before, and is no wider: at no width does the bar wrap further for
// it; and the menu opens over the page, the bar and the window where they
// were.
async function barKeepsItsSize(page) {
  await selectLine(page, "Window02", "gauge00");
  for (const width of [390, 820, 1280, 1366, 1920]) {
    await page.setViewportSize({width, height: 900});
    const measure = () => page.evaluate(() => ({
      bar: document.getElementById("edit-bar").getBoundingClientRect().height,
      top: page.windows[0].figure.getBoundingClientRect().top + scrollY}));
    const shown = await atRest(`the page laid out at ${width} px`, measure);
    const old = await page.evaluate(() => {
      const more = document.getElementById("more");
      const label = more.textContent;
      more.textContent = "Duplicate";
      const height = document.getElementById("edit-bar").getBoundingClientRect().height;
      more.textContent = label;
      return height;
    });
    if (shown.bar > old)
      throw new Error(`at ${width} px the edit bar is ${shown.bar} px tall with More, ${old} with Duplicate`);
    await page.click("#more");
    await waitFor("the menu open", () => page.isVisible("#more-menu"));
    const open = await measure();
    // The arrows go through the items, not the selection; Escape closes
    // the menu and keeps it.
    const text = await editedText(page);
    const first = await page.evaluate(() => document.activeElement.id);
    await page.keyboard.press("ArrowDown");
    if ((await page.evaluate(() => document.activeElement.id)) === first)
      throw new Error(`ArrowDown left the focus on ${first}`);
    await page.keyboard.press("Escape");
    await waitFor("the menu closed", async () => !(await page.isVisible("#more-menu")));
    if ((await selectedKeys(page)) !== "Window02 gauge00" || (await editedText(page)) !== text)
      throw new Error(`the menu's keys reached the selection: ${await selectedKeys(page)} selected`);
    if (open.bar !== shown.bar || open.top !== shown.top)
      throw new Error(`at ${width} px the open menu moves the bar from ${shown.bar} to ${open.bar} px tall, ` +
                      `the window's top from ${shown.top} to ${open.top}`);
  }
}

// The checks of one panel ("cockpit" or "workbench"), each run({page, file}).
export function clipboardChecks(panel, {expectChanged, saveAndDiff}) {
  const p = Panels[panel];
  const checks = [
    {name: `${panel}: a line copied into another window and its own, cut and pasted (Ctrl+C, Ctrl+V, Ctrl+X)`,
     run: copyAndPaste(p)},
    {name: `${panel}: a Korvane gauge moved to another window from the More menu${p.move.spot ? ", its click spot along" : ""}`,
     run: moveToWindow(p)},
    {name: `${panel}: a gauge dragged onto another window${p.drag.spot ? ", its click spot along" : ""}`,
     run: dragToWindow(p)},
    {name: `${panel}: gauge lines pasted as text from elsewhere, and text that is none refused`,
     run: pasteFromElsewhere(p)},
    {name: `${panel}: to the front from the More menu, to the back from a right click`, run: zOrder(p, expectChanged, saveAndDiff)},
  ];
  if (panel === "workbench")
    checks.push({name: "the More menu leaves the edit bar and the window where they were at 390 to 1920 px, and its keys the selection",
                 async run({page}) {
                   const size = page.viewportSize();
                   try {
                     await barKeepsItsSize(page);
                   } finally {
                     await page.setViewportSize(size);
                   }
                 }});
  return checks;
}
