// Six cockpit pages on one korvane-panel serve --listen 127.0.0.2, in
// headless Chromium with touch (the browser test's devices and pairing):
// - touch to changed pixel: a tap on the COM1 knob's right half (a MHz up)
//   on the first page, from the pointer event it gets to the first drawing
//   of each page's canvas after which its COM1 digits differ, on the page
//   touched and on the five others, in milliseconds and update cycles;
// - the server's CPU time per second with one page open and with six,
//   while COM1 is tuned four times a second (so that frames change);
// - serve's resident memory at idle, and after 1,000 reconnects of six
//   pages (six event streams opened together, each read until its first
//   frame, then closed, a thousand times).
// docs/performance.md keeps the figures.
//
//   node bench/cockpit_bench.mjs --program build/native/korvane-panel \
//        --resources build/windows/Korvane.dll [--taps 40] [--seconds 10] [--reconnects 1000]
import {readFileSync} from "node:fs";
import {ChromiumFlags, onPath, options, sleep, startServer, stopServer, waitFor} from "../tests/browser/harness.mjs";

const Gauge = "RadioCom1Nav1_1";
const CycleMs = 1000 / 18;
const Viewports = [[390, 844], [820, 1180], [844, 390], [600, 960], [1280, 800], [1180, 820]];

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

// utime + stime of a process, in seconds.
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100; // USER_HZ
}

function residentMb(pid) {
  const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find(l => l.startsWith("VmRSS:"));
  return Number(line.split(/\s+/)[1]) / 1024;
}

// In every page: each drawing of the canvas, on the wall clock, with a
// hash of the COM1 digits' box.
function watchDrawings(box) {
  window.benchDrawings = [];
  const put = CanvasRenderingContext2D.prototype.putImageData;
  const hashOf = context => {
    const scale = context.canvas.width / 600;
    const data = context.getImageData(Math.round(box.x * scale), Math.round(box.y * scale),
                                      Math.round(box.width * scale), Math.round(box.height * scale)).data;
    let hash = 0;
    for (let i = 0; i < data.length; i += 4)
      hash = (hash * 31 + data[i] + data[i + 1] * 7) | 0;
    return hash;
  };
  window.benchHash = () => hashOf(document.getElementById("frame").getContext("2d"));
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    window.benchDrawings.push({at: performance.timeOrigin + performance.now(), hash: hashOf(this)});
  };
  window.addEventListener("pointerdown", event => {
    window.benchPressed = performance.timeOrigin + event.timeStamp;
  }, true);
}

async function main() {
  const opts = options({program: "", resources: "", taps: "40", seconds: "10", reconnects: "1000"},
                       "node bench/cockpit_bench.mjs --program PATH --resources PATH [--taps N] " +
                       "[--seconds S] [--reconnects N]");
  const chromium = onPath(["chromium", "chromium-browser"]);
  if (!chromium)
    throw new Error("no chromium on PATH (scripts/setup --browser installs it)");
  if (!opts.resources)
    throw new Error("--resources: the Windows build's Korvane.dll, whose bitmaps are drawn");
  const playwright = await import(new URL("../tests/browser/node_modules/playwright-core/index.mjs",
                                          import.meta.url));
  const {server, address} = startServer(opts.program, opts.resources, "", undefined,
                                        ["--listen", "127.0.0.2:0", "--pairings", "none"]);
  const browser = await playwright.chromium.launch({executablePath: chromium, args: ChromiumFlags});
  try {
    const own = await address;
    const network = `http://127.0.0.2:${new URL(own).port}`;
    const get = async path => (await fetch(new URL(path, own))).json();
    const click = (x, y, kind) => fetch(new URL("/api/click", own), {
      method: "POST", body: JSON.stringify({window: 0, x, y, kind})});
    const state = await get("/api/state");
    const gauge = state.windows[0].gauges.find(g => g.label === Gauge);
    // COM1's digits: the display's box in the gauge (its upper left quarter).
    const digits = {x: gauge.x + 20, y: gauge.y + 20, width: 250, height: 80};
    const spot = (await get("/api/spots?window=0")).spots.find(s => s.tooltip.startsWith("COM1 MHz"));
    const idleMb = residentMb(server.pid);

    // ---- Six devices pair and open the cockpit ----
    const pages = [];
    let secret = "";
    for (const [width, height] of Viewports) {
      const context = await browser.newContext({viewport: {width, height}, hasTouch: true,
                                                isMobile: true, deviceScaleFactor: 2});
      const page = await context.newPage();
      await page.addInitScript(watchDrawings, digits);
      await page.goto((await get("/api/pairing")).address);
      secret = (await context.cookies()).find(c => c.name === "korvane-device").value;
      await page.goto("about:blank"); // pairing led to the cockpit: closed until measured
      pages.push({context, page});
    }
    const open = async list => {
      for (const {page} of list)
        await page.goto(`${network}/cockpit?gauge=${Gauge}&vibrate=0&fullscreen=0`);
      for (const {page} of list)
        await waitFor("the first frame", () => page.evaluate(() =>
          Number(document.getElementById("frame").dataset.version) > 0));
    };
    const close = async list => {
      for (const {page} of list)
        await page.goto("about:blank");
    };

    // ---- Server CPU per second, one page and six ----
    const tuning = async seconds => {
      let up = true;
      const timer = setInterval(() => {
        click(spot.x + spot.width - 5, spot.y + spot.height / 2, up ? "WheelUp" : "WheelDown");
        up = !up;
      }, 250);
      await sleep(1000);
      const before = cpuSeconds(server.pid);
      await sleep(seconds * 1000);
      const used = (cpuSeconds(server.pid) - before) / seconds;
      clearInterval(timer);
      return used;
    };
    await open(pages.slice(0, 1));
    const cpuOne = await tuning(Number(opts.seconds));
    await open(pages.slice(1));
    const cpuSix = await tuning(Number(opts.seconds));

    // ---- Touch to changed pixel, on every page ----
    const phone = pages[0].page;
    const cdp = await pages[0].context.newCDPSession(phone);
    const frame = await phone.evaluate(() => {
      const r = document.getElementById("frame").getBoundingClientRect();
      return {left: r.left, top: r.top, display: r.width / 600};
    });
    const touched = [], others = [];
    for (let i = 0; i < Number(opts.taps); ++i) {
      const before = await Promise.all(pages.map(({page}) => page.evaluate(() => {
        window.benchDrawings = [];
        return window.benchHash();
      })));
      // The right half for a MHz up, the left for one down: it never runs off.
      const x = spot.x + (i % 2 === 0 ? spot.width - 8 : 8);
      const point = {x: frame.left + x * frame.display,
                     y: frame.top + (spot.y + spot.height / 2) * frame.display, id: 1};
      await cdp.send("Input.dispatchTouchEvent", {type: "touchStart", touchPoints: [point]});
      await cdp.send("Input.dispatchTouchEvent", {type: "touchEnd", touchPoints: []});
      const pressed = await waitFor("the press", () => phone.evaluate(() => window.benchPressed));
      await phone.evaluate(() => { window.benchPressed = 0; });
      for (const [p, {page}] of pages.entries()) {
        const at = await waitFor("the digits to change", () => page.evaluate(hash => {
          const changed = window.benchDrawings.find(d => d.hash !== hash);
          return changed ? changed.at : null;
        }, before[p]));
        (p === 0 ? touched : others).push(at - pressed);
      }
      await sleep(150 + Math.random() * 100); // taps at no fixed phase of the cycle
    }

    // ---- Resident memory after reconnects of six pages ----
    await close(pages);
    await sleep(500);
    const idleAgainMb = residentMb(server.pid);
    const reconnects = Number(opts.reconnects);
    for (let round = 0; round < reconnects; ++round)
      await Promise.all(pages.map(async () => {
        const aborter = new AbortController();
        const response = await fetch(`${network}/api/events?scales=2,1`, {
          headers: {Cookie: `korvane-device=${secret}`}, signal: aborter.signal});
        const reader = response.body.getReader();
        let text = "";
        while (!text.includes("event: frame")) {
          const {value, done} = await reader.read();
          if (done)
            break;
          text += new TextDecoder().decode(value);
        }
        aborter.abort();
      }).map(p => p.catch(() => {})));
    await sleep(1000);
    const afterMb = residentMb(server.pid);

    const ms = v => `${v.toFixed(1)} ms (${(v / CycleMs).toFixed(2)} cycles)`;
    console.log(`touch to changed pixel, page touched: median ${ms(percentile(touched, 0.5))}, ` +
                `95th percentile ${ms(percentile(touched, 0.95))} over ${touched.length} taps`);
    console.log(`touch to changed pixel, five other pages: median ${ms(percentile(others, 0.5))}, ` +
                `95th percentile ${ms(percentile(others, 0.95))} over ${others.length} drawings`);
    console.log(`server CPU while tuning: ${(cpuOne * 1000).toFixed(0)} ms/s with one page, ` +
                `${(cpuSix * 1000).toFixed(0)} ms/s with six (${(cpuSix / cpuOne).toFixed(2)} x)`);
    console.log(`serve's resident memory: ${idleMb.toFixed(1)} MB at start, ` +
                `${idleAgainMb.toFixed(1)} MB with the pages closed, ${afterMb.toFixed(1)} MB after ` +
                `${reconnects} reconnects of six pages (${(afterMb - idleMb).toFixed(1)} MB more than at start)`);
  } finally {
    await browser.close();
    await stopServer(server);
  }
}

main().then(() => process.exit(0), error => {
  console.error(`cockpit_bench: ${error.stack || error.message}`);
  process.exit(1);
});
