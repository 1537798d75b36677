// The page of korvane-panel serve in real headless Chromium, driven by
// playwright-core: starts the preview on an ephemeral loopback port, loads
// the page and works the panel as a person would, checking what the image
// shows. CTest runs it (test browser/preview); exit 77 is a skip, taken
// only when there is nothing to test with (no Chromium on PATH, no
// playwright-core in tests/browser, or no Windows build to take the bitmaps
// from), with the command that installs what is missing.
//
//   node tests/browser/run.mjs --program build/native/korvane-panel \
//        --resources build/windows/Korvane.dll [--screenshots DIR]
//
// With --screenshots it writes preview.png (the page after the built-in
// scenario), preview-hover.png (a tooltip and a tuning highlight),
// preview-390.png, preview-820.png, preview-1920.png (the page at those
// widths), preview-layout.png (layout mode: a guide, the numbers row) and
// preview-screen.png, preview-screen-390.png (the screen view) to DIR, each paused at a fixed cycle so that every run gives the same
// files; docs/ holds the committed ones.
import {spawnSync} from "node:child_process";
import {existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, utimesSync, writeFileSync} from "node:fs";
import {request} from "node:http";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {clipboardChecks} from "./clipboard_checks.mjs";
import {atRest, ChromiumFlags, onPath, options, startServer, stopServer, waitFor} from "./harness.mjs";
import {screenChecks} from "./screen_checks.mjs";
import {steadyChecks} from "./steady_checks.mjs";

const Skip = 77;

// A request sent as written: the path is not normalised, as a browser or
// fetch would.
function rawRequest(base, method, path, body = "") {
  const url = new URL(base);
  return new Promise((resolve, reject) => {
    const req = request({host: url.hostname, port: url.port, method, path,
                         headers: {"Content-Type": "application/json"}, timeout: 5000}, res => {
      let text = "";
      res.on("data", chunk => { text += chunk; });
      res.on("end", () => resolve({status: res.statusCode, text}));
    });
    req.on("timeout", () => req.destroy(new Error(`${method} ${path}: no answer`)));
    req.on("error", reject);
    req.end(body);
  });
}

async function state(base) {
  const response = await fetch(new URL("/api/state", base));
  return response.json();
}

// The page's canvas of a window, read back: its pixels at panel scale.
async function windowPixels(page, index, box) {
  return page.evaluate(([index, box]) => {
    const canvas = document.querySelector(`canvas[data-window="${index}"]`);
    const scale = canvas.width / parseFloat(canvas.style.width);
    const region = box || {x: 0, y: 0, width: canvas.width / scale, height: canvas.height / scale};
    const data = canvas.getContext("2d").getImageData(
      Math.round(region.x * scale), Math.round(region.y * scale),
      Math.round(region.width * scale), Math.round(region.height * scale)).data;
    return Array.from(data);
  }, [index, box]);
}

// Pixels brighter than the dark faces and display windows: lit segments.
function litPixels(rgba) {
  let lit = 0;
  for (let i = 0; i < rgba.length; i += 4)
    if (rgba[i] > 150 && rgba[i] > rgba[i + 2] + 60)
      ++lit;
  return lit;
}

function samePixels(a, b) {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

async function frameVersion(page, index) {
  return Number(await page.getAttribute(`canvas[data-window="${index}"]`, "data-version"));
}

// Waits until the window's frame has stopped changing for `quiet` ms.
async function settled(page, index, quiet = 600) {
  let version = await frameVersion(page, index);
  let since = Date.now();
  await waitFor(`window ${index} to settle`, async () => {
    const now = await frameVersion(page, index);
    if (now !== version) {
      version = now;
      since = Date.now();
    }
    return Date.now() - since >= quiet;
  }, 15000);
}

// A gauge's box in its window, and a point of it given in gauge pixels.
function gaugeOf(snapshot, label) {
  for (const w of snapshot.windows)
    for (const g of w.gauges)
      if (g.label === label)
        return {window: w.index, ...g};
  throw new Error(`no gauge ${label} on the panel`);
}

function inWindow(gauge, gx, gy) {
  return {x: gauge.x + gx * gauge.width / gauge.nativeWidth,
          y: gauge.y + gy * gauge.height / gauge.nativeHeight};
}

function regionOf(gauge, gx, gy, gw, gh) {
  const corner = inWindow(gauge, gx, gy);
  return {x: Math.floor(corner.x), y: Math.floor(corner.y),
          width: Math.ceil(gw * gauge.width / gauge.nativeWidth),
          height: Math.ceil(gh * gauge.height / gauge.nativeHeight)};
}

// Clicks a window point (in panel pixels) on the page.
async function clickWindow(page, index, point) {
  const canvas = page.locator(`canvas[data-window="${index}"]`);
  await canvas.click({position: {x: point.x + 0.5, y: point.y + 0.5}});
}

async function controlText(page, id) {
  return page.textContent(`.control[data-id="${id}"] output`);
}

// Paused at `cycle` (stepped on to it), with the page's clock showing it.
async function atCycle(page, base, cycle) {
  const now = (await state(base)).cycle;
  if (now > cycle)
    throw new Error(`the session is at cycle ${now}, past ${cycle}`);
  if (now < cycle)
    await rawRequest(base, "POST", "/api/run", JSON.stringify({running: false, step: cycle - now}));
  await waitFor(`the clock at cycle ${cycle}`, async () =>
    ((await page.textContent("#clock")) || "").startsWith(`cycle ${cycle},`));
}

const checks = [];
function check(name, run) {
  checks.push({name, run});
}

// ---- The checks, in order, on one page ----

check("the page loads and draws every window", async ({page, base}) => {
  const snapshot = await state(base);
  for (const w of snapshot.windows) {
    await waitFor(`window ${w.name} drawn`, async () => (await frameVersion(page, w.index)) >= 1);
    const size = await page.evaluate(index => {
      const canvas = document.querySelector(`canvas[data-window="${index}"]`);
      return {css: canvas.getBoundingClientRect().width, backing: canvas.width};
    }, w.index);
    if (Math.round(size.css) !== w.width)
      throw new Error(`${w.name} shows ${size.css} CSS pixels wide, the panel says ${w.width}`);
    if (size.backing !== w.width * (await page.evaluate(() => Math.ceil(devicePixelRatio))))
      throw new Error(`${w.name}'s canvas has ${size.backing} pixels for ${w.width} at this density`);
  }
});

check("SW_COM1_ON off: the COM digits vanish, the NAV digits stay", async ({page, base}) => {
  const radio = gaugeOf(await state(base), "RadioCom1Nav1_1");
  // The display windows of the two heads, in gauge pixels.
  const com = regionOf(radio, 41, 30, 295, 110);
  const nav = regionOf(radio, 482, 30, 296, 110);
  const comBefore = litPixels(await windowPixels(page, radio.window, com));
  const navBefore = litPixels(await windowPixels(page, radio.window, nav));
  if (comBefore < 200 || navBefore < 200)
    throw new Error(`the digits are not lit to begin with (COM ${comBefore}, NAV ${navBefore})`);
  await page.uncheck('.control[data-id="lvar:SW_COM1_ON"] input[type="checkbox"]');
  await waitFor("the COM digits to go dark", async () =>
    litPixels(await windowPixels(page, radio.window, com)) < comBefore / 20);
  const navAfter = litPixels(await windowPixels(page, radio.window, nav));
  if (navAfter !== navBefore)
    throw new Error(`the NAV digits changed too (${navBefore} -> ${navAfter} lit pixels)`);
  await page.check('.control[data-id="lvar:SW_COM1_ON"] input[type="checkbox"]');
  await waitFor("the COM digits back", async () =>
    litPixels(await windowPixels(page, radio.window, com)) === comBefore);
});

check("an ADF up rectangle: the cursor, and the frequency text changes", async ({page, base}) => {
  const adf = gaugeOf(await state(base), "RadioAdf");
  const before = await controlText(page, "var:16");
  // The units digit's upper half: the child at (168, 0, 25, 29) of the gauge.
  const point = inWindow(adf, 180, 10);
  const canvas = page.locator(`canvas[data-window="${adf.window}"]`);
  await canvas.hover({position: {x: point.x, y: point.y}});
  await waitFor("the up-arrow cursor", async () =>
    (await canvas.evaluate(c => c.style.cursor)) === "n-resize");
  const lower = inWindow(adf, 180, 40);
  await canvas.hover({position: {x: lower.x, y: lower.y}});
  await waitFor("the down-arrow cursor", async () =>
    (await canvas.evaluate(c => c.style.cursor)) === "s-resize");
  await clickWindow(page, adf.window, point);
  const after = await waitFor("the ADF frequency text to change", async () => {
    const text = await controlText(page, "var:16");
    return text !== before && text;
  });
  const step = Number(after) - Number(before);
  if (Math.abs(step - 1) > 1e-9)
    throw new Error(`units up took the ADF from ${before} to ${after}`);
});

check("the click spots: left, right and wheel on a COM knob; the session replays them", async ({page, base, program, resources}) => {
  const com = gaugeOf(await state(base), "RadioCom1Nav1_1");
  const canvas = page.locator(`canvas[data-window="${com.window}"]`);
  const mhz = async () => Number(await controlText(page, "var:23"));
  const changed = async (from, what) => waitFor(what, async () => {
    const now = await mhz();
    return now !== from && now;
  });
  // The outer tuning knob's right half (faceplate pixel 380, 266): the
  // KorvaneControls spot over it shows the right arrow.
  const knob = inWindow(com, 380, 266);
  await canvas.hover({position: {x: knob.x, y: knob.y}});
  await waitFor("the right-arrow cursor of the spot", async () =>
    (await canvas.evaluate(c => c.style.cursor)) === "e-resize");
  let before = await mhz();
  await clickWindow(page, com.window, knob);
  let after = await changed(before, "COM1 to step up a MHz");
  if (Math.abs(after - before - 1) > 1e-9)
    throw new Error(`a left click on the right half took COM1 from ${before} to ${after}`);
  before = after;
  await canvas.click({button: "right", position: {x: knob.x + 0.5, y: knob.y + 0.5}});
  after = await changed(before, "COM1 to step down a MHz");
  if (Math.abs(before - after - 1) > 1e-9)
    throw new Error(`a right click took COM1 from ${before} to ${after}`);
  before = after;
  await canvas.hover({position: {x: knob.x, y: knob.y}});
  await page.mouse.wheel(0, -100);
  after = await changed(before, "COM1 to step up on the wheel");
  if (Math.abs(after - before - 1) > 1e-9)
    throw new Error(`the wheel took COM1 from ${before} to ${after}`);

  // The session, saved as a scenario, holds the three clicks and replays
  // them to the same frequency.
  const recording = await (await fetch(new URL("/api/session.scenario", base))).text();
  for (const line of [/^click Window00 \d+ \d+$/m, /^click Window00 \d+ \d+ right$/m, /^wheel Window00 \d+ \d+ up$/m])
    if (!line.test(recording))
      throw new Error(`the saved session has no line ${line}:\n${recording}`);
  const dir = mkdtempSync(join(tmpdir(), "korvane-replay-"));
  const file = join(dir, "session.scenario");
  // BCD without the leading 1: 123.30 MHz is 0x2330.
  const bcd = "0x" + String(Math.round((after - 100) * 100)).padStart(4, "0");
  writeFileSync(file, recording + `expect var 23 ${bcd}\n`);
  const sourceDir = new URL("../..", import.meta.url).pathname;
  const replay = spawnSync(program, ["render", "--panel", "examples/panel.cfg", "--scenario", file,
                                     "--resources", resources, "--out", join(dir, "out")],
                           {cwd: sourceDir, encoding: "utf8"});
  rmSync(dir, {recursive: true, force: true});
  if (replay.status !== 0)
    throw new Error(`the saved session does not replay to ${bcd} (exit ${replay.status}):\n${replay.stdout}${replay.stderr}`);
  if (!/COM1 MHz down/.test(replay.stdout))
    throw new Error(`the replay does not turn the knob back:\n${replay.stdout}`);
});

check("STEP five times: the lamp returns to USD", async ({page, base}) => {
  const fuel = gaugeOf(await state(base), "FuelFlow");
  await settled(page, fuel.window);
  const start = await windowPixels(page, fuel.window);
  const step = inWindow(fuel, 100 + 30, 328 + 15); // the STEP push-button's middle
  await clickWindow(page, fuel.window, step);
  await waitFor("the lamp to move on from USD", async () =>
    !samePixels(await windowPixels(page, fuel.window), start));
  for (let i = 0; i < 4; ++i) {
    const version = await frameVersion(page, fuel.window);
    await clickWindow(page, fuel.window, step);
    await waitFor(`click ${i + 2} drawn`, async () => (await frameVersion(page, fuel.window)) > version);
  }
  await settled(page, fuel.window);
  const end = await windowPixels(page, fuel.window);
  if (!samePixels(end, start))
    throw new Error("after five STEP clicks the fuel computer does not look as it did at USD");
});

check("a marker lamp's tooltip", async ({page, base}) => {
  const audio = gaugeOf(await state(base), "RadioAudio");
  const lamp = inWindow(audio, 64, 34); // the outer-marker lamp: box (47, 17, 34, 35)
  await page.locator(`canvas[data-window="${audio.window}"]`).hover({position: lamp});
  await waitFor("the tooltip", async () => {
    const shown = await page.isVisible("#tooltip");
    return shown && (await page.textContent("#tooltip")) === "Outer marker";
  });
  await page.mouse.move(1, 1); // off the panel: the tooltip goes
  await waitFor("the tooltip to go", async () => !(await page.isVisible("#tooltip")));
});

check("keys select ADF digits for tuning and the highlight shows", async ({page, base}) => {
  const adf = gaugeOf(await state(base), "RadioAdf");
  const display = regionOf(adf, 100, 10, 300, 80);
  const plain = await windowPixels(page, adf.window, display);
  await page.focus("#panel");
  await page.keyboard.press("ArrowRight");
  await waitFor("selection 19", async () => (await state(base)).selection === 19);
  await waitFor("the highlighted digits", async () =>
    !samePixels(await windowPixels(page, adf.window, display), plain));
  await page.keyboard.press("ArrowRight");
  await waitFor("selection 20", async () => (await state(base)).selection === 20);
  await page.keyboard.press("Escape");
  await waitFor("no selection", async () => (await state(base)).selection === 0);
  await waitFor("the digits plain again", async () =>
    samePixels(await windowPixels(page, adf.window, display), plain));
});

check("malformed requests get 4xx and the server keeps serving", async ({base}) => {
  // Paused, so that only a request could change the session meanwhile.
  await rawRequest(base, "POST", "/api/run", JSON.stringify({running: false}));
  const session = async () => {
    const recording = await (await fetch(new URL("/api/session.scenario", base))).text();
    const {cycle, controls} = await state(base);
    return JSON.stringify({recording, cycle, controls});
  };
  const before = await session();
  const cases = [
    ["GET", "/../etc/passwd", ""],
    ["GET", "/%2e%2e/%2e%2e/etc/passwd", ""],
    ["GET", "/api/window/0.png/../../../etc/passwd", ""],
    ["POST", "/api/control", "{not json"],
    ["POST", "/api/click", JSON.stringify({gauge: "RadioFoo", x: 1, y: 1})],
    ["POST", "/api/control", JSON.stringify({id: "var:23", value: 1e300})],
    ["POST", "/api/click", JSON.stringify({window: 0, x: 1e20, y: 1})],
  ];
  for (const [method, path, body] of cases) {
    const answer = await rawRequest(base, method, path, body);
    if (answer.status < 400 || answer.status >= 500)
      throw new Error(`${method} ${path} ${body}: ${answer.status} ${answer.text}`);
    if (answer.text.includes("root:"))
      throw new Error(`${path} served a file from the disk`);
  }
  const home = await rawRequest(base, "GET", "/");
  if (home.status !== 200 || !home.text.includes("Korvane panel preview"))
    throw new Error(`after the malformed requests GET / gives ${home.status}`);
  if ((await session()) !== before)
    throw new Error("a malformed request changed the session");
  await rawRequest(base, "POST", "/api/run", JSON.stringify({running: true}));
});

check("on a screen of density 2 the windows are drawn at twice their size", async ({context, base}) => {
  const dense = await context.newPage();
  try {
    const cdp = await context.newCDPSession(dense);
    await cdp.send("Emulation.setDeviceMetricsOverride",
                   {width: 1280, height: 1180, deviceScaleFactor: 2, mobile: false});
    await dense.goto(base);
    for (const w of (await state(base)).windows) {
      await waitFor(`window ${w.name} drawn`, async () => (await frameVersion(dense, w.index)) >= 1);
      const drawn = await dense.evaluate(index => {
        const canvas = document.querySelector(`canvas[data-window="${index}"]`);
        const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        let opaque = 0;
        for (let i = 3; i < data.length; i += 4)
          opaque += data[i] === 255 ? 1 : 0;
        return {ratio: devicePixelRatio, backing: canvas.width, css: canvas.getBoundingClientRect().width,
                filled: opaque / (canvas.width * canvas.height)};
      }, w.index);
      if (drawn.ratio !== 2 || drawn.backing !== 2 * w.width || Math.round(drawn.css) !== w.width)
        throw new Error(`${w.name}: ${JSON.stringify(drawn)}`);
      if (drawn.filled !== 1)
        throw new Error(`${w.name}: only ${drawn.filled} of the canvas is drawn`);
    }
  } finally {
    await dense.close();
  }
});

check("the built-in scenario plays; screenshots", async ({page, base, screenshots}) => {
  await page.click("#play-builtin");
  await waitFor("the scenario to start", async () => (await state(base)).playing !== null);
  await waitFor("the scenario to end", async () => (await state(base)).playing === null, 60000);
  await page.click("#pause");
  await waitFor("the pause", async () => !(await state(base)).running);
  // On to a fixed cycle, so that the pictures are the same on every run.
  await atCycle(page, base, 300);
  for (const w of (await state(base)).windows)
    await settled(page, w.index, 300);
  if (!screenshots)
    return;
  await page.screenshot({path: join(screenshots, "preview.png"), fullPage: true});
  const snapshot = await state(base);
  const audio = gaugeOf(snapshot, "RadioAudio");
  await page.locator(`canvas[data-window="${audio.window}"]`).hover({position: inWindow(audio, 64, 34)});
  await waitFor("the tooltip", async () => page.isVisible("#tooltip"));
  // The scenario leaves an ADF digit selected for tuning; if not, select one.
  if ((await state(base)).selection === 0) {
    await page.focus("#panel");
    await page.keyboard.press("ArrowRight");
  }
  await waitFor("a tuning selection", async () => (await state(base)).selection !== 0);
  await settled(page, audio.window, 300);
  await page.screenshot({path: join(screenshots, "preview-hover.png"),
                         clip: {x: 0, y: 0, width: 910, height: 860}});
});


check("three quick ArrowRight presses select the third digits; ArrowUp tunes them", async ({page, base}) => {
  await rawRequest(base, "POST", "/api/run", JSON.stringify({running: true})); // paused by the scenario's check
  await page.focus("#panel");
  await page.keyboard.press("Escape");
  await waitFor("no selection", async () => (await state(base)).selection === 0);
  for (let i = 0; i < 3; ++i)
    await page.keyboard.press("ArrowRight");
  await waitFor("selection 21 (ADF units)", async () => (await state(base)).selection === 21);
  const before = Number(await controlText(page, "var:16"));
  await page.keyboard.press("ArrowUp");
  await waitFor("the units tuned up", async () =>
    Math.abs(Number(await controlText(page, "var:16")) - (Math.floor(before / 10) * 10 + (Math.floor(before) + 1) % 10 + before % 1)) < 1e-6);
  await page.keyboard.press("Escape");
  await waitFor("no selection", async () => (await state(base)).selection === 0);
  const choices = await page.$$eval('.control[data-id="selection"] option', options => options.map(o => o.textContent));
  if (!choices.includes("ADF thousands and hundreds"))
    throw new Error(`the selections read ${JSON.stringify(choices)}`);
});

check("the transponder knob turns by its positions' names", async ({page, base}) => {
  const knob = '.control[data-id="lvar:SW_TRANS_POS"]';
  const names = await page.$$eval(`${knob} .positions button`, buttons => buttons.map(b => b.textContent));
  if (names.join(" ") !== "OFF SBY ON ALT TST")
    throw new Error(`the knob's positions read ${names.join(" ")}`);
  await page.click(`${knob} button:text-is("ALT")`);
  await waitFor("the knob at ALT", async () => {
    const c = (await state(base)).controls.find(c => c.id === "lvar:SW_TRANS_POS");
    return c.value === 3 && c.text === "ALT";
  });
  await waitFor("ALT shown pressed", async () =>
    (await page.getAttribute(`${knob} button:text-is("ALT")`, "aria-pressed")) === "true");
  const failure = await page.textContent('.control[data-id="failure:20"] .label');
  if (failure === "failure 20")
    throw new Error("the failure reads by its number, not by what fails");
});

// A row put again in its place on every controls event would take the
// focus from the field, and the next value shown would overwrite what was
// typed (as the check after this one, under load, saw).
check("a number being typed keeps its field's focus and text while other controls change", async ({page, base}) => {
  const field = '.control[data-id="var:16"] input';
  const toggle = '.control[data-id="lvar:SW_COM1_ON"] input[type="checkbox"]';
  const setCom1 = on => rawRequest(base, "POST", "/api/control",
                                   JSON.stringify({id: "lvar:SW_COM1_ON", value: on}));
  await page.fill(field, "999"); // typed, not yet committed
  await setCom1(0);
  await waitFor("the switch shown off", async () => !(await page.isChecked(toggle)));
  const kept = await page.$eval(field, input => ({focused: document.activeElement === input, value: input.value}));
  await page.$eval(field, input => input.blur());
  await setCom1(1);
  await waitFor("the switch shown on", async () => page.isChecked(toggle));
  if (!kept.focused || kept.value !== "999")
    throw new Error(`the field ${kept.focused ? "kept" : "lost"} the focus and reads ` +
                    `${JSON.stringify(kept.value)}, not "999"`);
});

check("the inspector shows an element's value change when a variable is set", async ({page}) => {
  await page.selectOption("#inspect-gauge", "RadioAdf");
  const text = 'tr[data-element="2"]:not(.details) td.text';
  await waitFor("the ADF's string element", async () => (await page.$(text)) !== null);
  await page.fill('.control[data-id="var:16"] input', "1234.5");
  await page.$eval('.control[data-id="var:16"] input', input => input.dispatchEvent(new Event("change")));
  await waitFor("the element's text to follow", async () =>
    ((await page.textContent(text)) || "").includes("1234.5"), 20000);
  // Hovering its row outlines it on the panel.
  await page.hover('tr[data-element="2"]:not(.details)');
  await waitFor("the element outlined", async () => (await page.$(".element-box:not(.mouse)")) !== null);
  await page.mouse.move(1, 1);
});

check("an error shows beside its control and as a toast", async ({page}) => {
  const commit = () => page.$eval("#rate", input => input.dispatchEvent(new Event("change")));
  await page.fill("#rate", "5000");
  await commit();
  await waitFor("the error beside the rate", async () =>
    ((await page.textContent("#rate-error")) || "").includes("1000"));
  await waitFor("the toast", async () => page.isVisible(".toast.error"));
  await page.fill("#rate", "18");
  await commit();
});

check("control rows keep their order through a reset", async ({page, base}) => {
  const order = () => page.$$eval(".control", rows => rows.map(r => r.dataset.id));
  const before = await order();
  const session = (await state(base)).session;
  await page.click("#reset");
  await waitFor("a fresh session", async () => (await state(base)).session !== session);
  // A row for each control the fresh session lists (a variable that only
  // the session before read, as the tick count of a transponder at ALT,
  // is gone), in the server's order, groups included.
  const listed = async () => (await state(base)).controls.map(c => c.id).join();
  await waitFor("the controls back", async () => (await order()).join() === await listed(), 15000);
  const after = await order();
  if (after.length < before.length - 2)
    throw new Error(`the rows did not come back: ${before.join()} -> ${after.join()}`);
});

check("theme, favicon and the keys listed on the page", async ({page, base}) => {
  const theme = await page.getAttribute("html", "data-theme");
  await page.click("#theme");
  await page.reload();
  const again = await page.getAttribute("html", "data-theme");
  if (again === theme)
    throw new Error(`the theme stayed ${theme} after a change and a reload`);
  await page.click("#theme");
  const icon = await fetch(new URL("/favicon.svg", base));
  if (icon.status !== 200 || !icon.headers.get("content-type").startsWith("image/svg+xml"))
    throw new Error(`the favicon: ${icon.status}`);
  const keys = await page.textContent("#keys");
  for (const listed of ["Space", "run or pause", "one update cycle", "reset"])
    if (!keys.includes(listed))
      throw new Error(`the page's keys do not list ${listed}`);
});

check("fit: the whole panel is visible at 1366 x 768", async ({context, base}) => {
  const small = await context.newPage();
  try {
    await small.setViewportSize({width: 1366, height: 768});
    // The page laid out whole: its windows and its controls shown.
    const shown = async () => (await small.$$("canvas")).length === (await state(base)).windows.length &&
      (await small.$$(".control")).length > 10;
    await small.goto(base);
    await waitFor("the windows and the controls", shown);
    // Each at its own size first, which is more than the screen holds (and
    // what the reload would show again if the fit were not remembered).
    const ownSize = small.locator('figure.window .zoom button[title$="at its own size"]');
    for (let i = 0; i < await ownSize.count(); ++i)
      await ownSize.nth(i).click();
    const bottoms = () => small.$$eval("canvas", canvases => canvases.map(c => c.getBoundingClientRect().bottom));
    if (!(await bottoms()).some(bottom => bottom > 768))
      throw new Error(`at their own sizes the windows reach only ${(await bottoms()).join(", ")}: nothing to fit`);
    await small.click("#fit");
    const boxes = await small.$$eval("canvas", canvases => canvases.map(c => c.getBoundingClientRect().toJSON()));
    for (const b of boxes)
      if (b.left < 0 || b.top < 0 || b.right > 1366 || b.bottom > 768)
        throw new Error(`a window lies outside the screen: ${JSON.stringify(b)}`);
    // Remembered: the next visit fits again.
    await small.reload();
    await waitFor("the windows and the controls after the reload", shown);
    const again = await bottoms();
    if (again.some(bottom => bottom > 768))
      throw new Error(`after a reload the windows reach ${again.join(", ")}`);
  } finally {
    await small.close();
  }
});

check("at 390, 820, 1366 and 1920 px wide nothing is cut off", async ({context, base, screenshots}) => {
  // A fresh session at a fixed cycle: the same pictures on every run.
  await rawRequest(base, "POST", "/api/run", JSON.stringify({running: false, reset: true}));
  await rawRequest(base, "POST", "/api/run", JSON.stringify({step: 18}));
  await waitFor("the fresh session paused at cycle 18", async () => {
    const now = await state(base);
    return !now.running && now.cycle === 18;
  });
  for (const [width, height] of [[390, 844], [820, 1180], [1366, 768], [1920, 1080]]) {
    const narrow = await context.newPage();
    try {
      await narrow.setViewportSize({width, height});
      await narrow.goto(base);
      await narrow.evaluate(() => localStorage.clear());
      await narrow.reload();
      await waitFor("the controls", async () => (await narrow.$$(".control")).length > 10);
      for (const w of (await state(base)).windows)
        await waitFor(`window ${w.name} drawn`, async () => (await frameVersion(narrow, w.index)) >= 1);
      const cut = await narrow.evaluate(() => {
        const found = [];
        if (document.documentElement.scrollWidth > innerWidth)
          found.push(`the page is ${document.documentElement.scrollWidth} px wide`);
        for (const e of document.querySelectorAll("canvas, .control, .group, button, select, input, #toolbar"))
          if (e.getClientRects().length && e.getBoundingClientRect().right > innerWidth + 0.5)
            found.push(`${e.tagName}${e.id ? "#" + e.id : ""}${e.dataset.id ? "[" + e.dataset.id + "]" : ""} ends at ${e.getBoundingClientRect().right}`);
        // One scroll area: nothing but the page scrolls.
        for (const e of document.querySelectorAll("body *")) {
          const style = getComputedStyle(e);
          if (["auto", "scroll"].includes(style.overflowY) && e.scrollHeight > e.clientHeight && e.tagName !== "DIALOG" && e.tagName !== "SELECT")
            found.push(`${e.tagName}#${e.id} scrolls on its own`);
        }
        return found;
      });
      if (cut.length)
        throw new Error(`at ${width} px: ${cut.slice(0, 5).join("; ")}`);
      await atCycle(narrow, base, 18);
      for (const w of (await state(base)).windows)
        await settled(narrow, w.index, 300);
      if (screenshots)
        await narrow.screenshot({path: join(screenshots, `preview-${width}.png`), fullPage: width < 1366});
    } finally {
      await narrow.close();
    }
  }
});

// ---- Laying out a panel of our gauges and another maker's ----

// A panel.cfg as aircraft ship them: CRLF, comments, other modules' lines.
const CockpitPanel = [
  "// Radio stack of a light aircraft, beside another maker's clock",
  "[Window Titles]",
  "Window00=Radios",
  "",
  "[Window00]",
  "size_mm=700,900",
  "background_color=38,38,40",
  "gauge00=Other!Clock, 0, 0, 100, 100   // not ours",
  "gauge01=Korvane!RadioAdf,   0, 100, 600",
  "gauge02=Korvane!RadioDME, 0, 300, 600",
  "ident=RADIOS ; kept",
  // Lines that give no size, or no place; tabs between the numbers.
  "gauge03=p3dgps!gps_500, 640,600",
  "gauge04=Other!Lamp,\t650,\t300,\t40,\t40",
  "gauge05=Other!Note",
  "",
  // Windows without a Korvane gauge: one whose height its lines give.
  "[Window01]",
  "size_mm=1280",
  "gauge10=Other!Map,\t0,\t0,\t400,\t300",
  "gauge11=Other!Compass, 500, 40",
  "",
  "[Window02]",
  "size_mm=200,100",
  "gauge20=Other!Light, 10, 10, 20, 20",
  "",
].join("\r\n");

const layoutChecks = [];
layoutChecks.push({name: "drag one gauge, resize another, save: only their two lines change", async run({page, panelFile}) {
  await page.click("#edit");
  const box = key => page.locator(`.gauge-box[data-key="${key}"]`);
  await waitFor("the gauges outlined", async () => (await box("gauge01").count()) === 1 && (await box("gauge02").count()) === 1);
  const zoom = await page.evaluate(() => page.windows[0].zoom);
  // Drag the ADF 30 by 20 window pixels.
  const placed = locator => waitFor("a gauge's outline on the page", () => locator.boundingBox());
  const adf = await placed(box("gauge01"));
  await page.mouse.move(adf.x + adf.width / 2, adf.y + adf.height / 2);
  await page.mouse.down();
  await page.mouse.move(adf.x + adf.width / 2 + 15 * zoom, adf.y + adf.height / 2 + 10 * zoom, {steps: 4});
  await page.mouse.move(adf.x + adf.width / 2 + 30 * zoom, adf.y + adf.height / 2 + 20 * zoom, {steps: 4});
  await page.mouse.up();
  await waitFor("the ADF moved", async () => {
    const text = await (await fetch(new URL("/api/panel.cfg", page.url()))).text();
    return text.includes("gauge01=Korvane!RadioAdf,   30, 120, 600");
  });
  // Select the DME and drag its corner 100 window pixels to the left.
  const dme = await placed(box("gauge02"));
  await page.mouse.click(dme.x + dme.width / 2, dme.y + dme.height / 2);
  const handle = await placed(page.locator('.gauge-box[data-key="gauge02"] .handle'));
  await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
  await page.mouse.down();
  await page.mouse.move(handle.x + handle.width / 2 - 50 * zoom, handle.y + handle.height / 2, {steps: 4});
  await page.mouse.move(handle.x + handle.width / 2 - 100 * zoom, handle.y + handle.height / 2, {steps: 4});
  await page.mouse.up();
  await waitFor("the DME resized, keeping its aspect", async () => {
    const text = await (await fetch(new URL("/api/panel.cfg", page.url()))).text();
    return text.includes("gauge02=Korvane!RadioDME, 0, 300, 500, 112");
  });
  await page.click("#save");
  await waitFor("the diff to confirm", async () =>
    ((await page.textContent("#save-diff")) || "").includes("+ gauge02=Korvane!RadioDME, 0, 300, 500, 112"));
  await page.click("#save-confirm");
  await waitFor("the file saved", async () => readFileSync(panelFile, "latin1") !== CockpitPanel);
  const before = CockpitPanel.split("\n"), after = readFileSync(panelFile, "latin1").split("\n");
  if (after.length !== before.length)
    throw new Error(`the file has ${after.length} lines, not ${before.length}`);
  const changed = before.map((line, i) => [i + 1, line, after[i]]).filter(([, a, b]) => a !== b);
  const expected = [[9, "gauge01=Korvane!RadioAdf,   30, 120, 600\r"], [10, "gauge02=Korvane!RadioDME, 0, 300, 500, 112\r"]];
  if (JSON.stringify(changed.map(([n, , b]) => [n, b])) !== JSON.stringify(expected))
    throw new Error(`changed lines: ${JSON.stringify(changed)}`);
}});
layoutChecks.push({name: "undo and redo a nudge from the keyboard", async run({page}) {
  const cfg = async () => (await fetch(new URL("/api/panel.cfg", page.url()))).text();
  const dme = await waitFor("the DME's outline", () => page.locator('.gauge-box[data-key="gauge02"]').boundingBox());
  await page.mouse.click(dme.x + dme.width / 2, dme.y + dme.height / 2);
  await page.keyboard.press("Shift+ArrowDown");
  await waitFor("nudged down 10", async () => (await cfg()).includes("RadioDME, 0, 310, 500, 112"));
  await page.keyboard.press("Control+z");
  await waitFor("undone", async () => (await cfg()).includes("RadioDME, 0, 300, 500, 112"));
  await page.keyboard.press("Control+Shift+z");
  await waitFor("redone", async () => (await cfg()).includes("RadioDME, 0, 310, 500, 112"));
  await page.keyboard.press("Control+z");
}});

// ---- The workbench on the example panel with a texture and another maker's lines ----

// examples/panel.cfg, then a window of another maker's gauges only and a
// virtual-cockpit texture with a gauge, its click spot and another
// maker's line.
const WorkbenchExtra = [
  "",
  "[Window02]",
  "size_mm=300,200",
  "gauge00=Other!Clock, 10, 10, 100, 100",
  "gauge01=Other!Fuel, 150, 30, 100, 100",
  "gauge02=Other!Oil, 60, 120, 60, 40",
  "",
  "[VCockpit01]",
  "size_mm=1024,1024",
  "pixel_size=512,512",
  "texture=$Stack",
  "gauge00=Korvane!RadioTrans, 0, 0, 400",
  "gauge01=KorvaneControls!RadioTrans, 25, 38, 344, 45",
  "gauge02=Other!Gyro, 500, 0, 200, 200",
  "gauge03=Korvane!RadioDME, 0, 300, 200",
  "",
].join("\n");

// Saves from the page after the diff and gives the lines that changed
// from `before`: [[line number, text], ...].
async function saveAndDiff(page, file, before) {
  await page.click("#save");
  await waitFor("the save dialog", () => page.isVisible("#save-dialog"));
  await page.click("#save-confirm");
  await waitFor("the file saved", async () => readFileSync(file, "latin1") !== before);
  const a = before.split("\n"), b = readFileSync(file, "latin1").split("\n");
  if (a.length !== b.length)
    throw new Error(`the saved file has ${b.length} lines, not ${a.length}`);
  return a.map((line, i) => [i + 1, line, b[i]]).filter(([, x, y]) => x !== y).map(([n, , y]) => [n, y]);
}

function expectChanged(changed, expected, what) {
  if (JSON.stringify(changed) !== JSON.stringify(expected))
    throw new Error(`${what}: the lines that changed are ${JSON.stringify(changed)}, not ${JSON.stringify(expected)}`);
}

// The number of the first line that starts with `start` (after the line
// `after`, when given).
function lineNumber(text, start, after) {
  const lines = text.split("\n");
  const from = after ? lines.indexOf(after) : 0;
  const index = lines.findIndex((line, i) => i > from && line.startsWith(start));
  if (from < 0 || index < 0)
    throw new Error(`no line ${start}${after ? ` after ${after}` : ""}`);
  return index + 1;
}

// The page point of a window pixel.
async function pagePoint(page, windowName, x, y) {
  return page.evaluate(([name, x, y]) => {
    const entry = [...page.windows, ...layout.outlines].find(e => e.info.name === name);
    const rect = entry.stage.getBoundingClientRect();
    return {x: rect.left + x * entry.zoom, y: rect.top + y * entry.zoom};
  }, [windowName, x, y]);
}

const selectedKeys = page => page.evaluate(() => layout.selection.map(s => `${s.window} ${s.key}`).join(", "));

const workbenchChecks = [];
workbenchChecks.push({name: "a click through a click spot selects the gauge; a dragged radio takes its spot along, with a guide", async run({page, file, base, screenshots}) {
  if ((await page.getAttribute("#edit", "aria-pressed")) !== "true") // remembered from the checks before
    await page.click("#edit");
  await waitFor("the outlines", async () => (await page.locator('.gauge-box[data-key="gauge08"]').count()) === 1);
  const adf = gaugeOf(await state(base), "RadioAdf");
  // The ADF's OFF/volume knob, under its KorvaneControls spot (gauge08).
  const knob = await pagePoint(page, "Window00", adf.x + 462 * adf.width / 578, adf.y + 92 * adf.height / 122);
  await page.mouse.click(knob.x, knob.y);
  await waitFor("the ADF selected", async () => (await selectedKeys(page)) === "Window00 gauge03");
  if (!(await page.textContent("#numbers-line")).includes("RadioAdf"))
    throw new Error(`the numbers row reads ${await page.textContent("#numbers-line")}`);
  // Dragged 20 pixels right and 3 down, its top snaps back to the COM2
  // radio's bottom edge, and the guide shows there.
  const from = await pagePoint(page, "Window00", adf.x + 300, adf.y + 30);
  const zoom = await page.evaluate(() => page.windows[0].zoom);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + 20 * zoom, from.y + 3 * zoom, {steps: 4});
  await waitFor("a guide at the radio's edge", async () => {
    const guide = page.locator(".guide.horizontal");
    return (await guide.count()) === 1 &&
      Math.abs(parseFloat(await guide.evaluate(g => g.style.top)) - adf.y * zoom) < 0.5;
  });
  if (screenshots) {
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    await page.screenshot({path: join(screenshots, "preview-layout.png"), clip: {x: 0, y: 0, width: 1366, height: 900}});
  }
  await page.mouse.up();
  await waitFor("the ADF moved", async () =>
    (await (await fetch(new URL("/api/panel.cfg", base))).text()).includes("gauge03=Korvane!RadioAdf,          20,  623, 600"));
  const before = readFileSync(file, "latin1");
  const changed = await saveAndDiff(page, file, before);
  expectChanged(changed, [[lineNumber(before, "gauge03="), "gauge03=Korvane!RadioAdf,          20,  623, 600"],
                          [lineNumber(before, "gauge08="), "gauge08=KorvaneControls!RadioAdf,          20,  623, 600, 127"]],
                "the ADF dragged");
}});
workbenchChecks.push({name: "numbers typed: checked as the reader does, Enter applies them as one edit", async run({page, file}) {
  await page.click('.outline-item[data-window="Window00"][data-key="gauge04"]');
  await waitFor("the DME selected", async () => (await selectedKeys(page)) === "Window00 gauge04");
  await page.fill("#number-x", "1.5");
  await page.press("#number-x", "Enter");
  await waitFor("the error beside the numbers", async () =>
    ((await page.textContent("#numbers-error")) || "").includes("x must be a whole number from -8192 to 8192"));
  await page.fill("#number-x", "5");
  await page.fill("#number-y", "752");
  await page.fill("#number-width", "590");
  await page.press("#number-width", "Enter");
  const cfg = async () => (await fetch(new URL("/api/panel.cfg", page.url()))).text();
  await waitFor("the edit made", async () => (await cfg()).includes("gauge04=Korvane!RadioDME,          5,  752, 590"));
  // One edit: one undo takes the DME and its spot back.
  await page.click("#undo");
  await waitFor("undone", async () => (await cfg()).includes("gauge09=KorvaneControls!RadioDME,          0,  750, 600, 134") &&
    (await cfg()).includes("gauge04=Korvane!RadioDME,          0,  750, 600"));
  await page.click("#redo");
  await waitFor("redone", async () => (await cfg()).includes("gauge04=Korvane!RadioDME,          5,  752, 590"));
  const before = readFileSync(file, "latin1");
  expectChanged(await saveAndDiff(page, file, before),
                [[lineNumber(before, "gauge04="), "gauge04=Korvane!RadioDME,          5,  752, 590"],
                 [lineNumber(before, "gauge09="), "gauge09=KorvaneControls!RadioDME,          5,  752, 590, 132"]],
                "the DME's numbers typed");
}});
workbenchChecks.push({name: "a window without a Korvane gauge: its lines outlined, a rectangle selects three, aligned to the top", async run({page, file}) {
  const figure = page.locator('figure.outline-window[data-window="Window02"]');
  await waitFor("Window02 outlined", async () => (await figure.count()) === 1 &&
    (await figure.locator(".gauge-box").count()) === 3);
  await figure.scrollIntoViewIfNeeded();
  const from = await pagePoint(page, "Window02", 2, 2);
  const to = await pagePoint(page, "Window02", 298, 198);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, {steps: 5});
  await page.mouse.up();
  await waitFor("three selected", async () =>
    (await selectedKeys(page)) === "Window02 gauge00, Window02 gauge01, Window02 gauge02");
  await page.click('[data-arrange="top"]');
  await waitFor("aligned", async () =>
    (await (await fetch(new URL("/api/panel.cfg", page.url()))).text()).includes("gauge02=Other!Oil, 60, 10, 60, 40"));
  const before = readFileSync(file, "latin1");
  expectChanged(await saveAndDiff(page, file, before),
                [[lineNumber(before, "gauge01=Other!Fuel"), "gauge01=Other!Fuel, 150, 10, 100, 100"],
                 [lineNumber(before, "gauge02=Other!Oil"), "gauge02=Other!Oil, 60, 10, 60, 40"]],
                "three aligned to the top");
  // Clock 10 to 110, Oil 60 wide, Fuel 150 to 250: equal gaps put the oil at 100.
  await page.click('[data-arrange="distribute-x"]');
  await waitFor("distributed", async () =>
    (await (await fetch(new URL("/api/panel.cfg", page.url()))).text()).includes("gauge02=Other!Oil, 100, 10, 60, 40"));
  const after = readFileSync(file, "latin1");
  expectChanged(await saveAndDiff(page, file, after),
                [[lineNumber(after, "gauge02=Other!Oil"), "gauge02=Other!Oil, 100, 10, 60, 40"]],
                "three distributed");
  // The clock, selected first, gives its height of 100 to the oil gauge;
  // the fuel gauge has it already.
  await page.click('[data-arrange="height"]');
  await waitFor("the same height", async () =>
    (await (await fetch(new URL("/api/panel.cfg", page.url()))).text()).includes("gauge02=Other!Oil, 100, 10, 60, 100"));
  const distributed = readFileSync(file, "latin1");
  expectChanged(await saveAndDiff(page, file, distributed),
                [[lineNumber(distributed, "gauge02=Other!Oil"), "gauge02=Other!Oil, 100, 10, 60, 100"]],
                "the same height");
}});
workbenchChecks.push({name: "a line duplicated (D), saved with the copy after the window's last line, undone to the file as it was", async run({page, file}) {
  await page.click('.outline-item[data-window="Window02"][data-key="gauge00"]');
  await waitFor("the clock selected", async () => (await selectedKeys(page)) === "Window02 gauge00");
  await page.keyboard.press("d");
  await waitFor("the copy selected", async () => (await selectedKeys(page)) === "Window02 gauge03");
  const before = readFileSync(file, "latin1");
  const last = "gauge02=Other!Oil, 100, 10, 60, 100\n";
  const expected = before.replace(last, last + "gauge03=Other!Clock, 10, 10, 100, 100\n");
  if (expected === before)
    throw new Error(`no line ${JSON.stringify(last)} in the file`);
  const save = async (what, text) => {
    await page.click("#save");
    await waitFor("the save dialog", () => page.isVisible("#save-dialog"));
    await page.click("#save-confirm");
    await waitFor(what, async () => readFileSync(file, "latin1") === text);
  };
  await save("the copy saved", expected);
  await page.click("#undo");
  await waitFor("the copy's outline gone", async () =>
    (await page.locator('figure[data-window="Window02"] .gauge-box').count()) === 3);
  await save("the undo saved", before);
  // The clock to the back is no change; to the front, its line the last.
  await page.click('.outline-item[data-window="Window02"][data-key="gauge00"]');
  await waitFor("the clock selected again", async () => (await selectedKeys(page)) === "Window02 gauge00");
  await page.keyboard.press("[");
  await waitFor("a new edit: nothing to redo", () => page.isDisabled("#redo"));
  await page.keyboard.press("]");
  const fronted = before.replace("gauge00=Other!Clock, 10, 10, 100, 100\n", "")
    .replace(last, last + "gauge00=Other!Clock, 10, 10, 100, 100\n");
  await save("the clock in front", fronted);
  await waitFor("still selected", async () => (await selectedKeys(page)) === "Window02 gauge00");
  await page.click("#undo");
  await page.click("#undo");
  await save("the z-order undone", before);
}});
workbenchChecks.push({name: "on the texture: Shift-click two gauges, nudge both, the spot along", async run({page, file, base}) {
  await page.locator('figure[data-window="VCockpit01"]').scrollIntoViewIfNeeded();
  const snapshot = await state(base);
  const texture = snapshot.windows.find(w => w.name === "VCockpit01");
  const trans = texture.gauges.find(g => g.label.startsWith("RadioTrans"));
  const dme = texture.gauges.find(g => g.label.startsWith("RadioDME"));
  const a = await pagePoint(page, "VCockpit01", trans.x + trans.width / 2, trans.y + 5);
  const b = await pagePoint(page, "VCockpit01", dme.x + dme.width / 2, dme.y + dme.height / 2);
  await page.mouse.click(a.x, a.y);
  await page.keyboard.down("Shift");
  await page.mouse.click(b.x, b.y);
  await page.keyboard.up("Shift");
  await waitFor("both selected", async () => (await selectedKeys(page)) === "VCockpit01 gauge00, VCockpit01 gauge03");
  await page.keyboard.press("ArrowRight");
  await waitFor("nudged", async () =>
    (await (await fetch(new URL("/api/panel.cfg", base))).text()).includes("gauge03=Korvane!RadioDME, 1, 300, 200"));
  const before = readFileSync(file, "latin1");
  const at = start => lineNumber(before, start, "[VCockpit01]");
  expectChanged(await saveAndDiff(page, file, before),
                [[at("gauge00="), "gauge00=Korvane!RadioTrans, 1, 0, 400"],
                 [at("gauge01="), "gauge01=KorvaneControls!RadioTrans, 26, 38, 344, 45"],
                 [at("gauge03="), "gauge03=Korvane!RadioDME, 1, 300, 200"]],
                "two nudged on the texture");
}});
workbenchChecks.push({name: "a gauge partly outside its texture is outlined as a warning", async run({page, file}) {
  await page.click('.outline-item[data-window="VCockpit01"][data-key="gauge02"]');
  await waitFor("the gyro selected", async () => (await selectedKeys(page)) === "VCockpit01 gauge02");
  const warned = () => page.locator('figure[data-window="VCockpit01"] .gauge-box.outside[data-key="gauge02"]').count();
  if (await warned())
    throw new Error("the gyro is outlined as outside before it is");
  await page.fill("#number-x", "900");
  await page.press("#number-x", "Enter");
  await waitFor("the warning outline", async () => (await warned()) === 1 &&
    (await page.locator('.outline-item.outside[data-key="gauge02"]').count()) === 1);
  const before = readFileSync(file, "latin1");
  expectChanged(await saveAndDiff(page, file, before),
                [[before.split("\n").findIndex(l => l.startsWith("gauge02=Other!Gyro")) + 1, "gauge02=Other!Gyro, 900, 0, 200, 200"]],
                "the gyro moved out");
}});
workbenchChecks.push({name: "in layout at 390 px: no sideways scroll", async run({context, base}) {
  const narrow = await context.newPage();
  try {
    await narrow.setViewportSize({width: 390, height: 844});
    await narrow.goto(base);
    await waitFor("layout mode", async () => (await narrow.locator(".gauge-box").count()) > 5);
    await narrow.click('.outline-item[data-key="gauge03"]');
    await narrow.hover('figure[data-window="Window00"] .gauge-box[data-key="gauge01"]');
    const wide = await narrow.evaluate(() => document.documentElement.scrollWidth);
    if (wide > 390)
      throw new Error(`the page is ${wide} px wide at 390`);
  } finally {
    await narrow.close();
  }
}});

workbenchChecks.push({name: "a phone and a short wide window: the panel as wide as the phone, the edit bar scrolls away, zoom rows apart", async run({context, base}) {
  const phone = await context.newPage();
  try {
    await phone.setViewportSize({width: 390, height: 844});
    await phone.goto(base);
    await waitFor("layout mode", async () => (await phone.locator(".gauge-box").count()) > 5);
    const seen = await phone.evaluate(() => ({zoom: page.windows[0].zoom,
                                             bar: getComputedStyle(document.getElementById("edit-bar")).position}));
    if (seen.zoom < 0.5 || seen.bar !== "static")
      throw new Error(`on a phone the stack is at ${Math.round(seen.zoom * 100)} % and the edit bar is ${seen.bar}`);
    await phone.setViewportSize({width: 1400, height: 300});
    await phone.click("#edit");
    await waitFor("two zoom rows apart", () => phone.evaluate(() => {
      const [a, b] = [...document.querySelectorAll("figure.window .zoom")].map(z => z.getBoundingClientRect());
      return a && b && a.right <= b.left + 0.5;
    }));
  } finally {
    await phone.close();
  }
}});

workbenchChecks.push(...steadyChecks);

// An aircraft's panel file of its own, on a preview of its own: a texture
// beside the window, a click on it, and the file changed on disk: read
// again, or its error shown on the page until it is mended.
check("textures beside windows, and a changed panel read again", async ({context, program, resources}) => {
  const folder = mkdtempSync(join(tmpdir(), "korvane-panel-"));
  const file = join(folder, "panel.cfg");
  let stamp = Date.now() / 1000;
  const write = text => {
    writeFileSync(file, text);
    stamp += 2; // a later time on every file system
    utimesSync(file, stamp, stamp);
  };
  const panel = x => "[Window00]\nsize_mm=400,100\ngauge00=Korvane!RadioDME, " + x + ", 0\n" +
    "[VCockpit01]\nsize_mm=512,256\npixel_size=256,128\ntexture=$Stack\n" +
    "gauge00=Korvane!RadioTrans, 0, 0\n";
  write(panel(0));
  const {server, address} = startServer(program, resources, file);
  const page = await context.newPage();
  try {
    const base = await address;
    await page.goto(base);
    await waitFor("the texture drawn", async () => (await frameVersion(page, 1)) >= 1);
    const title = 'figure[data-window="VCockpit01"] figcaption > span:first-child';
    const caption = `${await page.textContent(title)} (${await page.getAttribute(title, "title")})`;
    if (caption !== "$Stack (texture VCockpit01, 256 x 128)")
      throw new Error(`the texture is captioned "${caption}"`);
    await clickWindow(page, 1, {x: 20, y: 20});
    await waitFor("the click on the texture in the log", async () =>
      /click VCockpit01 \(\d+, \d+\) = RadioTrans/.test(await page.textContent("#log-lines")));

    write(panel("x"));
    await waitFor("the problem shown", async () =>
      (await page.isVisible("#problem")) &&
      (await page.textContent("#problem")).includes("panel.cfg:3: malformed number 'x' for x"));
    write(panel(150));
    await waitFor("the mended panel read again", async () => {
      const now = await state(base);
      return !(await page.isVisible("#problem")) && now.windows[0].gauges[0].x === 150;
    });
  } finally {
    await page.close();
    await stopServer(server);
    rmSync(folder, {recursive: true, force: true});
  }
});
check("the input devices: each listed with its state and the last control it moved",
      async ({context, program, resources}) => {
  // A MIDI controller's stand-in (a FIFO of MIDI bytes) and an input-event
  // device that is not there (docs/inputs.md).
  const folder = mkdtempSync(join(tmpdir(), "korvane-inputs-"));
  const midi = join(folder, "midiC1D0");
  spawnSync("mkfifo", [midi]);
  const file = join(folder, "cockpit.inputs");
  writeFileSync(file, `[Pad]\nkind=midi\npath=${midi}\n[Pad.CC16]\nup=key COM_RADIO_WHOLE_INC\n` +
                `down=key COM_RADIO_WHOLE_DEC\nencoding=sign-bit\n` +
                `[Knobs]\nkind=evdev\npath=${join(folder, "event0")}\n[Knobs.BTN_0]\n` +
                `press=key COM1_TRANSMIT_SELECT\n`);
  const {server, address} = startServer(program, resources, "", undefined, ["--input", file]);
  const page = await context.newPage();
  try {
    const base = await address;
    await page.goto(base);
    const item = name => `#input-list li:has(strong:text-is("${name}"))`;
    await waitFor("both devices listed", async () => (await page.isVisible("#inputs")) &&
      (await page.locator("#input-list li").count()) === 2);
    await waitFor("the pad open", async () =>
      (await page.getAttribute(item("Pad"), "data-state")) === "open");
    const knobs = await page.textContent(item("Knobs"));
    if (!knobs.includes("waiting") || !knobs.includes("not there"))
      throw new Error(`the missing device reads "${knobs}"`);
    const before = await controlText(page, "var:23");
    // Two detents up (sign bit), as the controller sends them.
    writeFileSync(midi, Buffer.from([0xB0, 0x10, 0x02]));
    await waitFor("the pad's last control shown", async () =>
      (await page.textContent(item("Pad"))).includes("last: CC16 +2: key COM_RADIO_WHOLE_INC"));
    await waitFor("COM1 two MHz up", async () =>
      parseFloat(await controlText(page, "var:23")) === parseFloat(before) + 2);
  } finally {
    await page.close();
    await stopServer(server);
    rmSync(folder, {recursive: true, force: true});
  }
});
// A window's corner and its zoom once the page has stopped laying out (the
// same for 300 ms): a drag planned on a page still settling after the last
// edit would start beside the corner, or move by another zoom.
async function steadyHandle(page, handle, zoomOf) {
  return atRest("the window's corner at rest", async () => {
    const box = await handle.boundingBox();
    return box && {zoom: await page.evaluate(zoomOf), box};
  });
}

layoutChecks.push({name: "a window's corner sets its size_mm", async run({page}) {
  const cfg = async () => (await fetch(new URL("/api/panel.cfg", page.url()))).text();
  const {zoom, box: corner} = await steadyHandle(page, page.locator('figure[data-window="Window00"] .window-handle'),
                                                 () => page.windows[0].zoom);
  await page.mouse.move(corner.x + corner.width / 2, corner.y + corner.height / 2);
  await page.mouse.down();
  await page.mouse.move(corner.x + corner.width / 2 + 50 * zoom, corner.y + corner.height / 2, {steps: 5});
  await page.mouse.up();
  await waitFor("size_mm=750,900", async () => (await cfg()).includes("size_mm=750,900\r\n"));
  await waitFor("the window drawn at its new size", async () =>
    (await state(page.url())).windows[0].width === 750);
  await page.keyboard.press("Control+z");
  await waitFor("undone", async () => (await cfg()).includes("size_mm=700,900\r\n"));
}});

// ---- Every line, saved after each edit ----

const cfgOf = async page => (await fetch(new URL("/api/panel.cfg", page.url()))).text();
const figureOrder = page => page.evaluate(() =>
  [...document.querySelectorAll("#panel > figure")].map(f => f.dataset.window).join(" "));

layoutChecks.push({name: "lines without a size or a place are listed and selectable; one is moved by its numbers", async run({page, panelFile}) {
  const item = (w, k) => page.locator(`.outline-item[data-window="${w}"][data-key="${k}"]`);
  await waitFor("every line listed", async () =>
    (await item("Window00", "gauge03").count()) === 1 && (await item("Window00", "gauge05").count()) === 1 &&
    (await item("Window01", "gauge11").count()) === 1);
  await item("Window00", "gauge05").click();
  await waitFor("the line without a place selected", async () => (await selectedKeys(page)) === "Window00 gauge05" &&
    (await page.textContent("#numbers-warning")) === "gives no x and y");
  await item("Window00", "gauge03").click();
  await waitFor("the line without a size selected", async () => (await selectedKeys(page)) === "Window00 gauge03" &&
    (await page.textContent("#numbers-warning")).includes("gives no size"));
  if ((await page.locator('figure[data-window="Window00"] .gauge-box.nosize.selected[data-key="gauge03"]').count()) !== 1)
    throw new Error("the line without a size has no mark on the window");
  if ((await page.locator('figure[data-window="Window01"] .gauge-box.nosize[data-key="gauge11"]').count()) !== 1)
    throw new Error("the compass, which gives no size, has no mark on its outline");
  await page.fill("#number-y", "620");
  await page.press("#number-y", "Enter");
  await waitFor("the GPS moved", async () => (await cfgOf(page)).includes("gauge03=p3dgps!gps_500, 640,620\r\n"));
  const before = readFileSync(panelFile, "latin1");
  expectChanged(await saveAndDiff(page, panelFile, before),
                [[lineNumber(before, "gauge03="), "gauge03=p3dgps!gps_500, 640,620\r"]], "the GPS moved");
}});
layoutChecks.push({name: "after a save the history stays: an undo is saved as any edit", async run({page, panelFile}) {
  await waitFor("Undo enabled after the save", async () => !(await page.isDisabled("#undo")));
  await page.click("#undo");
  await waitFor("undone", async () => (await cfgOf(page)).includes("gauge03=p3dgps!gps_500, 640,600\r\n"));
  const before = readFileSync(panelFile, "latin1");
  expectChanged(await saveAndDiff(page, panelFile, before),
                [[lineNumber(before, "gauge03="), "gauge03=p3dgps!gps_500, 640,600\r"]], "the move undone");
  await page.click("#redo");
  await waitFor("redone", async () => (await cfgOf(page)).includes("gauge03=p3dgps!gps_500, 640,620\r\n"));
  await saveAndDiff(page, panelFile, readFileSync(panelFile, "latin1"));
}});
layoutChecks.push({name: "a window whose height its lines give stays where it is on the page after an edit", async run({page, panelFile}) {
  await waitFor("the windows in the file's order", async () => (await figureOrder(page)) === "Window00 Window01 Window02");
  const figure = page.locator('figure[data-window="Window01"]');
  await figure.scrollIntoViewIfNeeded();
  await figure.evaluate(f => { f.dataset.mark = "kept"; });
  const top = () => figure.evaluate(f => Math.round(f.getBoundingClientRect().top));
  const before = await top();
  await page.click('.outline-item[data-window="Window01"][data-key="gauge10"]');
  await page.fill("#number-height", "500");
  await page.press("#number-height", "Enter");
  await waitFor("the map taller", async () => (await cfgOf(page)).includes("gauge10=Other!Map,\t0,\t0,\t400,\t500\r\n"));
  await waitFor("the outline as high as its lines", async () =>
    (await figure.locator("figcaption").textContent()).endsWith("1280 x 500"));
  const order = await figureOrder(page);
  if (order !== "Window00 Window01 Window02" || (await figure.getAttribute("data-mark")) !== "kept")
    throw new Error(`after the edit the windows are ${order}, the edited one ${await figure.getAttribute("data-mark") ? "kept" : "made anew"}`);
  if (Math.abs((await top()) - before) > 1)
    throw new Error(`the window moved on the screen from ${before} to ${await top()}`);
  const text = readFileSync(panelFile, "latin1");
  expectChanged(await saveAndDiff(page, panelFile, text),
                [[lineNumber(text, "gauge10="), "gauge10=Other!Map,\t0,\t0,\t400,\t500\r"]], "the map made taller");
}});
layoutChecks.push({name: "a selected gauge outside its window keeps its warning, in colours that read", async run({page, panelFile}) {
  await page.click('.outline-item[data-window="Window00"][data-key="gauge04"]');
  await page.fill("#number-x", "680");
  await page.press("#number-x", "Enter");
  const box = page.locator('figure[data-window="Window00"] .gauge-box.selected.outside[data-key="gauge04"]');
  await waitFor("the lamp outside and selected", async () => (await box.count()) === 1);
  const looks = await box.evaluate(b => {
    const style = getComputedStyle(b);
    const probe = document.createElement("span");
    probe.style.color = "var(--error)";
    document.body.append(probe);
    const error = getComputedStyle(probe).color;
    probe.remove();
    return {style: style.outlineStyle, color: style.outlineColor, error};
  });
  if (looks.style !== "dashed" || looks.color !== looks.error)
    throw new Error(`the selected lamp is outlined ${looks.style} ${looks.color}, not dashed ${looks.error}`);
  if (!(await page.textContent("#numbers-warning")).includes("lies partly outside Window00"))
    throw new Error(`the numbers row says "${await page.textContent("#numbers-warning")}"`);
  // The list item, selected and outside: its words against its background.
  const contrast = await page.locator('.outline-item.outside[aria-pressed="true"][data-key="gauge04"]').evaluate(item => {
    const rgb = text => text.match(/[\d.]+/g).slice(0, 3).map(Number);
    const luminance = ([r, g, b]) => [r, g, b].map(v => v / 255)
      .map(v => v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4)
      .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
    const style = getComputedStyle(item);
    const [a, b] = [luminance(rgb(style.color)), luminance(rgb(style.backgroundColor))];
    return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  });
  if (contrast < 4.5)
    throw new Error(`the selected item outside its window reads at a contrast of ${contrast.toFixed(2)} to 1`);
  const text = readFileSync(panelFile, "latin1");
  expectChanged(await saveAndDiff(page, panelFile, text),
                [[lineNumber(text, "gauge04="), "gauge04=Other!Lamp,\t680,\t300,\t40,\t40\r"]], "the lamp moved out");
}});
layoutChecks.push({name: "the file changed on disk: edits on unchanged lines carried over, the others shown", async run({page, panelFile}) {
  await page.click('.outline-item[data-window="Window02"][data-key="gauge20"]');
  await page.fill("#number-x", "30");
  await page.press("#number-x", "Enter");
  await waitFor("the light moved", async () => (await cfgOf(page)).includes("gauge20=Other!Light, 30, 10, 20, 20"));
  await page.click('.outline-item[data-window="Window01"][data-key="gauge10"]');
  await page.fill("#number-x", "5");
  await page.press("#number-x", "Enter");
  await waitFor("the map moved", async () => (await cfgOf(page)).includes("gauge10=Other!Map,\t5,"));
  // By hand: a comment, and the map's own line.
  const byHand = readFileSync(panelFile, "latin1").replace("// Radio stack", "// The radio stack")
    .replace("gauge10=Other!Map,\t0,\t0,\t400,\t500", "gauge10=Other!Map,\t0,\t0,\t400,\t450");
  writeFileSync(panelFile, byHand, "latin1");
  const later = Date.now() / 1000 + 5;
  utimesSync(panelFile, later, later);
  await waitFor("the edit left behind shown", async () => (await page.isVisible("#not-carried")) &&
    (await page.textContent("#not-carried")).includes("[Window01] gauge10"));
  const text = await cfgOf(page);
  if (!text.includes("// The radio stack") || !text.includes("400,\t450") || !text.includes("gauge20=Other!Light, 30, 10"))
    throw new Error(`the layout after the change on disk:\n${text}`);
  expectChanged(await saveAndDiff(page, panelFile, byHand),
                [[lineNumber(byHand, "gauge20="), "gauge20=Other!Light, 30, 10, 20, 20\r"]], "the carried edit saved");
  await waitFor("the notice gone after the save", async () => !(await page.isVisible("#not-carried")));
}});
layoutChecks.push({name: "a window without a Korvane gauge is resized by its corner, its size_mm saved", async run({page, panelFile}) {
  const figure = page.locator('figure.outline-window[data-window="Window02"]');
  await figure.scrollIntoViewIfNeeded();
  const {zoom, box: corner} = await steadyHandle(page, figure.locator(".window-handle"),
                                                 () => layout.outlines.find(e => e.info.name === "Window02").zoom);
  await page.mouse.move(corner.x + corner.width / 2, corner.y + corner.height / 2);
  await page.mouse.down();
  await page.mouse.move(corner.x + corner.width / 2 + 50 * zoom, corner.y + corner.height / 2, {steps: 5});
  await page.mouse.up();
  await waitFor("size_mm=250,100", async () => (await cfgOf(page)).includes("[Window02]\r\nsize_mm=250,100\r\n"));
  const before = readFileSync(panelFile, "latin1");
  expectChanged(await saveAndDiff(page, panelFile, before),
                [[lineNumber(before, "size_mm=200,100"), "size_mm=250,100\r"]], "the outline resized");
}});

// ---- Running them ----

// The clipboard's checks on both panels, after the others.
for (const c of clipboardChecks("cockpit", {expectChanged, saveAndDiff}))
  layoutChecks.push({name: c.name, run: ({page, panelFile}) => c.run({page, file: panelFile})});
workbenchChecks.push(...clipboardChecks("workbench", {expectChanged, saveAndDiff}));
// The screen view: on a panel of its own, and on the workbench.
const screen = screenChecks({saveAndDiff, expectChanged});
checks.push(...screen.own);
workbenchChecks.push(...screen.workbench);

async function main() {
  const opts = options({program: "", resources: "", screenshots: ""},
                       "node run.mjs --program PATH --resources PATH [--screenshots DIR]");
  const chromium = onPath(["chromium", "chromium-browser"]);
  if (!chromium) {
    console.log("SKIP: no chromium on PATH: install it with scripts/setup --browser (the Debian package chromium)");
    return Skip;
  }
  if (!opts.resources || !existsSync(opts.resources)) {
    console.log("SKIP: no Windows build to draw with: configure with KORVANE_WINDOWS_BUILD_DIR " +
                "and build the windows preset (scripts/setup does)");
    return Skip;
  }
  let playwright;
  try {
    playwright = await import(new URL("./node_modules/playwright-core/index.mjs", import.meta.url));
  } catch (error) {
    console.log("SKIP: playwright-core is not installed in tests/browser: install it with " +
                `scripts/setup --browser (npm ci --prefix tests/browser) (${error.message})`);
    return Skip;
  }
  if (opts.screenshots)
    mkdirSync(opts.screenshots, {recursive: true});

  const {server, address} = startServer(opts.program, opts.resources);
  const profile = mkdtempSync(join(tmpdir(), "korvane-chromium-"));
  const panelDir = mkdtempSync(join(tmpdir(), "korvane-panel-"));
  const panelFile = join(panelDir, "panel.cfg");
  writeFileSync(panelFile, CockpitPanel, "latin1");
  const second = startServer(opts.program, opts.resources, panelFile);
  const workbenchFile = join(panelDir, "workbench.cfg");
  writeFileSync(workbenchFile, readFileSync(new URL("../../examples/panel.cfg", import.meta.url), "latin1") +
                WorkbenchExtra, "latin1");
  // Named relative to its folder, so that the page (and its picture) shows
  // the same name on every run.
  const third = startServer(opts.program, opts.resources, "workbench.cfg", panelDir);
  let context;
  let failed = 0;
  try {
    const base = await address;
    context = await playwright.chromium.launchPersistentContext(profile, {
      executablePath: chromium,
      headless: true,
      args: ChromiumFlags,
      viewport: {width: 1280, height: 1180},
      deviceScaleFactor: 1,
    });
    const page = context.pages()[0] || await context.newPage();
    page.setDefaultTimeout(15000);
    page.on("pageerror", error => console.log(`page error: ${error.message}`));
    await page.goto(base);
    for (const {name, run} of checks) {
      try {
        await run({page, context, base, screenshots: opts.screenshots,
                   program: opts.program, resources: opts.resources});
        console.log(`ok: ${name}`);
      } catch (error) {
        ++failed;
        console.log(`FAIL: ${name}: ${error.message}`);
      }
    }
    const edited = await context.newPage();
    edited.setDefaultTimeout(15000);
    edited.on("pageerror", error => console.log(`page error: ${error.message}`));
    await edited.goto(await second.address);
    for (const {name, run} of layoutChecks) {
      try {
        await run({page: edited, panelFile});
        console.log(`ok: ${name}`);
      } catch (error) {
        ++failed;
        console.log(`FAIL: ${name}: ${error.message}`);
      }
    }
    const bench = await context.newPage();
    bench.setDefaultTimeout(15000);
    bench.on("pageerror", error => console.log(`page error: ${error.message}`));
    await bench.setViewportSize({width: 1366, height: 900});
    const benchBase = await third.address;
    // A fixed cycle, so that the pictures are the same on every run.
    await rawRequest(benchBase, "POST", "/api/run", JSON.stringify({running: false, reset: true}));
    await rawRequest(benchBase, "POST", "/api/run", JSON.stringify({step: 18}));
    await bench.goto(benchBase);
    await waitFor("the clock at cycle 18", async () => (await bench.textContent("#clock")).startsWith("cycle 18,"));
    for (const {name, run} of workbenchChecks) {
      try {
        await run({page: bench, context, file: workbenchFile, base: benchBase, screenshots: opts.screenshots});
        console.log(`ok: ${name}`);
      } catch (error) {
        ++failed;
        console.log(`FAIL: ${name}: ${error.message}`);
      }
    }
  } finally {
    if (context)
      await context.close().catch(() => {});
    for (const s of [server, second.server, third.server]) {
      await stopServer(s);
    }
    rmSync(profile, {recursive: true, force: true});
    rmSync(panelDir, {recursive: true, force: true});
  }
  const all = checks.length + layoutChecks.length + workbenchChecks.length;
  console.log(failed ? `${failed} of ${all} checks failed` : `all ${all} checks passed`);
  return failed ? 1 : 0;
}

main().then(code => process.exit(code), error => {
  console.log(`FAIL: ${error.stack || error.message}`);
  process.exit(1);
});
