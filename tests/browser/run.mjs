// The page of korvane-panel serve in real headless Chromium, driven by
// playwright-core: starts the preview on an ephemeral loopback port, loads
// the page and works the panel as a person would, checking what the image
// shows. CTest runs it (test browser/preview); exit 77 is a skip, taken
// only when there is nothing to test with (no Chromium on PATH, or no
// Windows build to take the bitmaps from).
//
//   node tests/browser/run.mjs --program build/native/korvane-panel \
//        --resources build/windows/Korvane.dll [--screenshots DIR]
//
// With --screenshots it writes preview.png (the page after the built-in
// scenario) and preview-hover.png (a tooltip and a tuning highlight) to
// DIR; docs/ holds the committed ones.
import {spawn} from "node:child_process";
import {existsSync, mkdirSync, mkdtempSync, rmSync, statSync} from "node:fs";
import {request} from "node:http";
import {tmpdir} from "node:os";
import {delimiter, join} from "node:path";

const Skip = 77;
const ChromiumFlags = [
  "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

function options() {
  const args = process.argv.slice(2);
  const found = {program: "", resources: "", screenshots: ""};
  for (let i = 0; i + 1 < args.length; i += 2) {
    const name = args[i].replace(/^--/, "");
    if (!(name in found))
      throw new Error(`unknown option ${args[i]}`);
    found[name] = args[i + 1];
  }
  if (!found.program)
    throw new Error("usage: node run.mjs --program PATH --resources PATH [--screenshots DIR]");
  return found;
}

function onPath(names) {
  for (const dir of (process.env.PATH || "").split(delimiter))
    for (const name of names) {
      const candidate = join(dir, name);
      if (existsSync(candidate) && statSync(candidate).isFile())
        return candidate;
    }
  return "";
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// Polls `probe` until it gives a truthy value; fails after `timeout` ms.
async function waitFor(what, probe, timeout = 10000) {
  const until = Date.now() + timeout;
  let last;
  while (Date.now() < until) {
    last = await probe();
    if (last)
      return last;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

// Starts the preview on a free loopback port; resolves with its address.
function startServer(program, resources) {
  const args = ["serve", "--port", "0"];
  if (resources)
    args.push("--resources", resources);
  const server = spawn(program, args, {stdio: ["ignore", "pipe", "pipe"]});
  let output = "";
  const address = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address from the server: ${output}`)), 20000);
    const read = chunk => {
      output += chunk;
      const match = output.match(/at (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    };
    server.stdout.on("data", read);
    server.stderr.on("data", read);
    server.on("exit", code => reject(new Error(`the server exited (${code}): ${output}`)));
  });
  return {server, address};
}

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

// ---- Running them ----

async function main() {
  const opts = options();
  const chromium = onPath(["chromium", "chromium-browser"]);
  if (!chromium) {
    console.log("SKIP: no chromium on PATH (scripts/setup installs the Debian package chromium)");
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
    console.log(`FAIL: playwright-core is not installed in tests/browser (scripts/setup runs npm ci there): ${error.message}`);
    return 1;
  }
  if (opts.screenshots)
    mkdirSync(opts.screenshots, {recursive: true});

  const {server, address} = startServer(opts.program, opts.resources);
  const profile = mkdtempSync(join(tmpdir(), "korvane-chromium-"));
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
        await run({page, context, base, screenshots: opts.screenshots});
        console.log(`ok: ${name}`);
      } catch (error) {
        ++failed;
        console.log(`FAIL: ${name}: ${error.message}`);
      }
    }
  } finally {
    if (context)
      await context.close().catch(() => {});
    server.kill("SIGTERM");
    await new Promise(resolve => server.exitCode !== null ? resolve() : server.on("exit", resolve));
    rmSync(profile, {recursive: true, force: true});
  }
  console.log(failed ? `${failed} of ${checks.length} checks failed` : `all ${checks.length} checks passed`);
  return failed ? 1 : 0;
}

main().then(code => process.exit(code), error => {
  console.log(`FAIL: ${error.stack || error.message}`);
  process.exit(1);
});
