// The screen view of layout mode in the browser: windows dragged, resized
// by their corner, nudged and typed on the host's screen, on a panel of
// both forms (fractions and pixels, CR LF, tabs, comments) and on the
// workbench; each save changes only the lines edited, byte for byte, and
// undo and a second save give the file back. run.mjs runs these with its
// saveAndDiff and expectChanged.
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {startServer, stopServer, waitFor} from "./harness.mjs";

// Windows placed in both forms; one by position only, one hidden at start.
const ScreenPanel = [
  "// A main panel across the screen and three windows about it",
  "[Window Titles]",
  "Window00=Main Panel",
  "Window01=Radio Stack",
  "Window02=Fuel",
  "Window03=Map",
  "",
  "[Window00]",
  "size_mm=1024,600",
  "ident=MAIN_PANEL",
  "window_size=1.0,0.6   // the whole width",
  "window_pos=0.0,0.4",
  "gauge00=Korvane!RadioAdf, 0, 0, 600",
  "",
  "[Window01]",
  "size_mm=600",
  "window_pos=\t0.682, 0.05\t// right of the main panel",
  "visible=0",
  "gauge00=Korvane!RadioTrans, 0, 0, 600",
  "",
  "[Window02]",
  "size_mm=205,205",
  "window_pos=100,40",
  "window_size=300,300",
  "gauge00=Korvane!FuelFlow, 0, 0, 205",
  "",
  "[Window03]",
  "size_mm=200,150",
  "position=6",
  "gauge00=Other!Map, 0, 0, 400, 300",
  "",
].join("\r\n");

const cfg = async page => (await fetch(new URL("/api/panel.cfg", page.url()))).text();

// The line of `section` that starts with `key` in a panel text.
function keyLine(text, section, key) {
  const lines = text.split("\n");
  const start = lines.findIndex(l => l.replace("\r", "") === `[${section}]`);
  const at = lines.findIndex((l, i) => i > start && l.startsWith(key));
  return at < 0 ? null : {number: at + 1, text: lines[at]};
}

const screenBox = (page, name) => page.locator(`#screen-stage .screen-window[data-window="${name}"]`);
// A locator's box once it is on the page (the view is drawn anew after each edit).
const boxOf = locator => waitFor("a window on the screen", () => locator.boundingBox());

async function showScreen(page) {
  if (!await page.evaluate(() => page.editing))
    await page.click("#edit");
  if ((await page.getAttribute("#screen-toggle", "aria-pressed")) !== "true")
    await page.click("#screen-toggle");
  await waitFor("the windows on the screen", async () => (await page.locator("#screen-stage .screen-window").count()) > 0);
}

// Saves from the page, the file to hold `text` then.
async function saveAs(page, file, text) {
  await page.click("#save");
  await waitFor("the save dialog", () => page.isVisible("#save-dialog"));
  await page.click("#save-confirm");
  await waitFor("the file saved as shown", async () => readFileSync(file, "latin1") === text);
}

async function drag(page, from, by) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + by.x / 2, from.y + by.y / 2, {steps: 3});
  await page.mouse.move(from.x + by.x, from.y + by.y, {steps: 3});
  await page.mouse.up();
}

async function ownPanel({context, program, resources, screenshots}, {saveAndDiff, expectChanged}, run) {
  const dir = mkdtempSync(join(tmpdir(), "korvane-screen-"));
  const file = join(dir, "panel.cfg");
  writeFileSync(file, ScreenPanel, "latin1");
  // Named relative to its folder: the page shows the same name on every run.
  const {server, address} = startServer(program, resources, "panel.cfg", dir);
  const page = await context.newPage();
  page.setDefaultTimeout(15000);
  try {
    await page.setViewportSize({width: 1366, height: 900});
    await page.goto(await address);
    await showScreen(page);
    await run({page, file, saveAndDiff, expectChanged, screenshots});
  } finally {
    await page.close();
    await stopServer(server);
    rmSync(dir, {recursive: true, force: true});
  }
}

export function screenChecks(helpers) {
  const own = [];
  own.push({name: "screen view: drag, type and nudge windows in fractions and pixels, save: only those lines change", run: context => ownPanel(context, helpers, async ({page, file, saveAndDiff, expectChanged, screenshots}) => {
    await waitFor("four windows on the screen", async () => (await page.locator("#screen-stage .screen-window").count()) === 4);
    // The window hidden at start is dimmed; its title names it.
    if (!await screenBox(page, "Window01").evaluate(e => e.classList.contains("hidden-window")))
      throw new Error("Window01 (visible=0) is not dimmed");
    if (!(await screenBox(page, "Window01").textContent()).includes("Radio Stack"))
      throw new Error("Window01 is not labelled with its title");
    // Drag the radio stack (fractions) 40 page pixels right and 30 down.
    const stack = await boxOf(screenBox(page, "Window01"));
    await drag(page, {x: stack.x + 20, y: stack.y + 20}, {x: 40, y: 30});
    let pos = null;
    await waitFor("the stack's window_pos rewritten", async () => {
      pos = keyLine(await cfg(page), "Window01", "window_pos");
      return pos && /^window_pos=\t0\.\d{3,4}, 0\.\d{2,4}\t\/\/ right of the main panel\r$/.test(pos.text) &&
             pos.text !== "window_pos=\t0.682, 0.05\t// right of the main panel\r";
    });
    // Its numbers show as fractions with the pixels beside them.
    await waitFor("the stack's x in pixels", async () => /^\d+ px$/.test(await page.textContent("#screen-x-px")));
    // The fuel computer (pixels): its width typed, then nudged right.
    await screenBox(page, "Window02").click({position: {x: 10, y: 30}});
    await waitFor("the fuel computer selected", async () => (await page.textContent("#screen-line")).includes("Window02"));
    if (await page.inputValue("#screen-width") !== "300")
      throw new Error(`the width field shows ${await page.inputValue("#screen-width")}, not 300`);
    await page.fill("#screen-width", "320");
    await page.press("#screen-width", "Enter");
    await waitFor("the width typed", async () => (await cfg(page)).includes("window_size=320,300\r\n"));
    await screenBox(page, "Window02").focus();
    await page.keyboard.press("ArrowRight");
    await waitFor("nudged a pixel", async () => (await cfg(page)).includes("window_pos=101,40\r\n"));
    // The map, placed by position alone: its corner adds window_pos and
    // window_size in the file's form, position kept; undone before the save.
    const map = await boxOf(screenBox(page, "Window03").locator(".handle"));
    await drag(page, {x: map.x + map.width / 2, y: map.y + map.height / 2}, {x: -30, y: 20});
    await waitFor("the map's lines added", async () => {
      const text = await cfg(page);
      return /\[Window03\]\r\nsize_mm=200,150\r\nposition=6\r\nwindow_pos=0\.\d+,0\.\d+\r\nwindow_size=0\.\d+,0\.\d+\r\n/.test(text);
    });
    await page.keyboard.press("Control+z");
    await waitFor("the map's lines undone", async () => !(await cfg(page)).includes("[Window03]\r\nsize_mm=200,150\r\nposition=6\r\nwindow_pos"));
    if (screenshots)
      await page.locator("#workspace").screenshot({path: join(screenshots, "preview-screen.png")});
    const edited = await cfg(page);
    const changed = await saveAndDiff(page, file, ScreenPanel);
    expectChanged(changed, [[pos.number, pos.text], [keyLine(edited, "Window02", "window_pos").number, "window_pos=101,40\r"],
                            [keyLine(edited, "Window02", "window_size").number, "window_size=320,300\r"]],
                  "the screen edits saved");
    // Undone across the save and saved again: the file's own bytes.
    for (let i = 0; i < 3; ++i)
      await page.click("#undo");
    await waitFor("the three edits undone", async () => (await cfg(page)) === ScreenPanel);
    await saveAndDiff(page, file, readFileSync(file, "latin1"));
    if (readFileSync(file, "latin1") !== ScreenPanel)
      throw new Error("undone and saved, the file is not as it was");
  })});
  own.push({name: "screen view on a phone: the screen fits 390 pixels, a finger drags a window, several screens are remembered", run: context => ownPanel(context, helpers, async ({page, screenshots}) => {
    await page.setViewportSize({width: 390, height: 844});
    await page.fill("#screens", "2 x 1920x1080");
    await page.press("#screens", "Enter");
    await page.locator("#screens").blur();
    await waitFor("two screens", async () => (await page.locator("#screen-stage .monitor").count()) === 2);
    const stage = await boxOf(page.locator("#screen-stage"));
    if (stage.x < 0 || stage.x + stage.width > 390)
      throw new Error(`the screen spans ${stage.x} to ${stage.x + stage.width} on a 390-pixel page`);
    const bar = await boxOf(page.locator("#edit-bar"));
    if (bar.height > 844 / 2)
      throw new Error(`the edit bar takes ${bar.height} of 844 pixels`);
    // Fractions are of both screens: the stack's 0.682 is on the second.
    const stack = await boxOf(screenBox(page, "Window01"));
    if (stack.x - stage.x < stage.width / 2)
      throw new Error("0.682 of two screens is not on the second screen");
    // Dragged by a finger: touch events, as a phone sends them (to the
    // stack, which is large enough for a finger's aim).
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Emulation.setTouchEmulationEnabled", {enabled: true, maxTouchPoints: 1});
    const finger = (type, x) => cdp.send("Input.dispatchTouchEvent",
      {type, touchPoints: type === "touchEnd" ? [] : [{x, y: stack.y + 8, id: 1}]});
    await finger("touchStart", stack.x + 10);
    for (const step of [5, 10, 15, 20])
      await finger("touchMove", stack.x + 10 + step);
    await finger("touchEnd");
    await cdp.send("Emulation.setTouchEmulationEnabled", {enabled: false});
    await waitFor("the stack dragged", async () => !(await cfg(page)).includes("window_pos=\t0.682, 0.05\t"));
    if (screenshots)
      await page.locator("#workspace").screenshot({path: join(screenshots, "preview-screen-390.png")});
    await page.reload();
    await waitFor("the screens remembered", async () => (await page.inputValue("#screens")) === "2 x 1920x1080" &&
                  (await page.locator("#screen-stage .monitor").count()) === 2);
    await page.fill("#screens", "1920x1080");
    await page.press("#screens", "Enter");
  })});

  const workbench = [];
  workbench.push({name: "screen view on the workbench: a position chosen, a window dragged, saved byte-exact and undone", async run({page, file}) {
    const before = readFileSync(file, "latin1");
    const wasEditing = await page.evaluate(() => page.editing);
    await showScreen(page);
    // Window01 (position=8 alone) to bottom-left.
    await screenBox(page, "Window01").click({position: {x: 6, y: 6}});
    await page.selectOption("#screen-position", "6");
    await waitFor("position 6", async () => (await cfg(page)).includes("position=6\nvisible=1\nbackground_color=38,38,40\ngauge00=Korvane!FuelFlow"));
    // Window00 dragged: a window_pos added after its last key, as fractions.
    const stack = await boxOf(screenBox(page, "Window00"));
    await drag(page, {x: stack.x + 30, y: stack.y + 30}, {x: -60, y: 40});
    await waitFor("Window00's window_pos added", async () =>
      /ident=RADIO_STACK_PANEL\nwindow_pos=0\.\d{3,4},0\.\d{3,4}\ngauge00=Korvane!RadioAudio/.test(await cfg(page)));
    const edited = await cfg(page);
    await saveAs(page, file, edited);
    const added = edited.match(/\nwindow_pos=[^\n]*\n/)[0];
    const expected = before.replace("position=8\n", "position=6\n")
                           .replace("ident=RADIO_STACK_PANEL\n", `ident=RADIO_STACK_PANEL${added}`);
    if (edited !== expected)
      throw new Error("the saved workbench differs in more than its position and its added window_pos");
    for (let i = 0; i < 2; ++i)
      await page.click("#undo");
    await waitFor("both undone", async () => (await cfg(page)) === before);
    await saveAs(page, file, before); // undone and saved: the workbench as it was
    await page.click("#screen-toggle");
    if (!wasEditing)
      await page.click("#edit");
  }});
  workbench.push({name: "screen view: the gauges' keys and tools do nothing there to the gauge selected before", async run({page}) {
    const wasEditing = await page.evaluate(() => page.editing);
    if (!wasEditing)
      await page.click("#edit");
    const gauge = page.locator('figure[data-window="Window00"] .gauge-box[data-key="gauge00"]');
    await gauge.click();
    await waitFor("the gauge selected", async () => (await page.evaluate(() => layout.selection.length)) === 1);
    const before = await cfg(page);
    await showScreen(page);
    for (const id of ["#remove", "#more", "#snap-grid", "#number-x"])
      if (await page.isVisible(id))
        throw new Error(`${id}, a gauge's tool, is shown with the screen`);
    // The arrows would nudge the window selected there: these are the gauges' keys.
    for (const key of ["Delete", "Control+x", "Control+c", "Control+v", "]", "d"])
      await page.keyboard.press(key);
    // What a key would have sent went out before the panel file is asked
    // for below, and the preview takes edits and answers one at a time.
    await page.click("#screen-toggle");
    await waitFor("the panel shown again", async () => await page.isVisible("#remove"));
    const after = await cfg(page);
    if (after !== before)
      throw new Error("a key pressed with the screen shown changed the panel: " +
                      JSON.stringify(after.split("\n").filter(line => !before.split("\n").includes(line))));
    if ((await page.evaluate(() => layout.selection.length)) !== 1)
      throw new Error("the gauge selected before the screen was shown is no longer selected");
    await page.keyboard.press("Escape");
    if (!wasEditing)
      await page.click("#edit");
  }});
  return {own, workbench};
}
