// Six touch devices on one korvane-panel serve --listen 127.0.0.2 (another
// loopback address stands in for the network, 127.0.0.1 stays this
// machine's own page), in headless Chromium: each pairs through the
// pairing address (the first by the QR code on the loopback page, read back
// with zbarimg), a finger's drag around the COM1 knob on one tunes it by the
// steps docs/cockpit.md states, and every page shows the new digits; a flick
// turns it further, a tap, a long press and a mouse wheel notch act; an
// unpaired page, a wrong code, a stale cookie, a forgotten device, a paired
// device's layout edit and save, and a page of another site are refused.
// CTest runs it (browser/cockpit); exit 77 is a skip: no Chromium, zbarimg or
// playwright-core.
//
//   node tests/browser/cockpit.mjs --program build/native/korvane-panel --resources build/windows/Korvane.dll
import {spawnSync} from "node:child_process";
import {createServer} from "node:http";
import {mkdirSync, mkdtempSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {ChromiumFlags, onPath, options, sleep, startServer, stopServer, waitFor} from "./harness.mjs";

const Skip = 77;
const Devices = [
  {name: "phone", viewport: {width: 390, height: 844}, deviceScaleFactor: 3},
  {name: "tablet", viewport: {width: 820, height: 1180}, deviceScaleFactor: 2},
  {name: "phone-landscape", viewport: {width: 844, height: 390}, deviceScaleFactor: 3},
  {name: "small-tablet", viewport: {width: 600, height: 960}, deviceScaleFactor: 1.5},
  {name: "monitor", viewport: {width: 1280, height: 800}, deviceScaleFactor: 1},
  {name: "tablet-landscape", viewport: {width: 1180, height: 820}, deviceScaleFactor: 2},
];
const Gauge = "RadioCom1Nav1_1";

const opts = options({program: "", resources: "", screenshots: ""},
                     "node cockpit.mjs --program PATH [--resources DLL] [--screenshots DIR]");

function fail(message) {
  throw new Error(message);
}

async function json(url, init) {
  const response = await fetch(url, init);
  return {status: response.status, body: await response.json().catch(() => null)};
}

async function run() {
  const chromium = onPath(["chromium", "chromium-browser", "google-chrome"]);
  const zbarimg = onPath(["zbarimg"]);
  if (!chromium || !zbarimg) {
    console.log(`cockpit test skipped: no ${chromium ? "zbarimg" : "Chromium"} on PATH`);
    return Skip;
  }
  let playwright;
  try {
    ({chromium: playwright} = await import(new URL("./node_modules/playwright-core/index.mjs", import.meta.url)));
  } catch (error) {
    console.log("cockpit test skipped: playwright-core is not installed in tests/browser: install it with " +
                `scripts/setup --browser (npm ci --prefix tests/browser) (${error.message})`);
    return Skip;
  }
  const {server, address} = startServer(opts.program, opts.resources, "", undefined,
                                        ["--listen", "127.0.0.2:0", "--pairings", "none"]);
  const own = await address;
  const port = new URL(own).port;
  const network = `http://127.0.0.2:${port}`;
  const printed = await waitFor("the pairing address", () =>
    (server.output().match(/^ {2}(http:\/\/127\.0\.0\.2:\d+\/pair\?code=\d+)$/m) || [])[1]);
  const browser = await playwright.launch({executablePath: chromium, args: ChromiumFlags});
  const scratch = mkdtempSync(join(tmpdir(), "korvane-cockpit-"));
  const other = createServer((req, res) => {
    res.setHeader("Content-Type", "text/html");
    res.end("<!doctype html><title>another site</title>");
  });
  try {
    // ---- The loopback page shows the pairing address as a QR code ----
    const owner = await browser.newPage({viewport: {width: 1400, height: 1000}});
    await owner.goto(own);
    const qr = await waitFor("the QR code", () => owner.$("#pairing-qr svg"));
    const qrFile = join(scratch, "qr.png");
    await qr.screenshot({path: qrFile});
    const read = spawnSync(zbarimg, ["--quiet", "--raw", qrFile], {encoding: "utf8"});
    const scanned = read.stdout.trim();
    if (scanned !== printed)
      fail(`the QR code reads ${JSON.stringify(scanned)}, the terminal printed ${printed}`);
    if (opts.screenshots) {
      mkdirSync(opts.screenshots, {recursive: true});
      await owner.screenshot({path: join(opts.screenshots, "cockpit-devices.png"),
                              clip: await (await owner.$("#devices")).boundingBox()});
    }

    // ---- Refused before pairing ----
    const stranger = await browser.newContext({hasTouch: true, isMobile: true});
    const strangerPage = await stranger.newPage();
    let answer = await strangerPage.goto(`${network}/cockpit`);
    if (answer.status() !== 403)
      fail(`an unpaired page got ${answer.status()} for the cockpit`);
    answer = await strangerPage.goto(`${network}/pair?code=${printed.endsWith("000000") ? "000001" : "000000"}`);
    if (answer.status() !== 403 || (await stranger.cookies()).length)
      fail(`a wrong code got ${answer.status()} and cookies ${JSON.stringify(await stranger.cookies())}`);
    const stale = await browser.newContext({hasTouch: true, isMobile: true});
    await stale.addCookies([{name: "korvane-device", value: "ab".repeat(32), url: network}]);
    answer = await (await stale.newPage()).goto(`${network}/cockpit`);
    if (answer.status() !== 403)
      fail(`a stale cookie got ${answer.status()}`);

    // ---- Six devices pair: the first through the scanned address ----
    const pages = [];
    for (const [i, device] of Devices.entries()) {
      const context = await browser.newContext({...device, hasTouch: true, isMobile: true});
      const page = await context.newPage();
      const pairing = i === 0 ? scanned : (await json(`${own}api/pairing`)).body.address;
      answer = await page.goto(pairing);
      if (!answer.ok() || !page.url().endsWith("/cockpit"))
        fail(`${device.name}: pairing led to ${answer.status()} ${page.url()}`);
      // The tablet shows the whole window, the others the radio alone.
      const view = device.name === "tablet" ? "window=Window00" : `gauge=${Gauge}`;
      await page.goto(`${network}/cockpit?${view}&vibrate=0&fullscreen=0`);
      pages.push({device, context, page});
    }
    // The used code pairs no one more.
    answer = await strangerPage.goto(printed);
    if (answer.status() !== 403)
      fail(`a used code got ${answer.status()}`);

    const com1 = async () => {
      const state = (await json(`${own}api/state`)).body;
      return state.controls.find(c => c.id === "var:23").text;
    };
    // What a page's canvas holds of the gauge's box, hashed, and the same
    // of the server's frame at the page's scale.
    const box = (await json(`${own}api/state`)).body.windows[0].gauges.find(g => g.label === Gauge);
    const hashRows = (data, stride, x, y, w, h) => {
      let hash = 2166136261;
      for (let row = y; row < y + h; ++row)
        for (let i = (row * stride + x) * 4; i < (row * stride + x + w) * 4; ++i)
          hash = Math.imul(hash ^ data[i], 16777619) >>> 0;
      return hash;
    };
    const shown = page => page.evaluate(([box, hashText]) => {
      const hashRows = new Function(`return ${hashText}`)();
      const canvas = document.getElementById("frame");
      const scale = canvas.width / 600;
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      return {hash: hashRows(data, canvas.width, box.x * scale, box.y * scale, box.width * scale,
                             box.height * scale),
              version: Number(canvas.dataset.version || 0), scale};
    }, [box, hashRows.toString()]);
    const served = async scale => {
      const bytes = new Uint8Array(await (await fetch(`${own}api/window/0.rgba?scale=${scale}`)).arrayBuffer());
      const width = new DataView(bytes.buffer).getUint32(8, true);
      return hashRows(bytes.subarray(32), width, box.x * scale, box.y * scale, box.width * scale,
                      box.height * scale);
    };
    for (const {device, page} of pages)
      await waitFor(`${device.name}'s first frame`, async () => (await shown(page)).version > 0);
    const before = await com1();
    const shownBefore = await Promise.all(pages.map(p => shown(p.page)));

    // ---- A finger's drag around the COM1 outer knob, on the phone ----
    const {page: phone} = pages[0];
    const spot = (await json(`${own}api/spots?window=0`)).body.spots
      .find(s => s.tooltip.startsWith("COM1 MHz"));
    const geometry = await phone.evaluate(() => {
      const r = document.getElementById("frame").getBoundingClientRect();
      return {left: r.left, top: r.top, display: r.width / 600};
    });
    const centre = {x: geometry.left + (spot.x + spot.width / 2) * geometry.display,
                    y: geometry.top + (spot.y + spot.height / 2) * geometry.display};
    const radius = spot.width * 0.42 * geometry.display; // on the outer ring, off the inner knob
    // Around the knob clockwise from the top, slowly (no flick), for three
    // steps of travel and half of another: 3.5 * StepPx.
    const StepPx = 24;
    const sweep = 3.5 * StepPx / radius;
    // The presses the phone's page has had answered: its steps go one
    // after another, and a loaded machine answers the last well after the
    // first shows.
    let answered = 0;
    phone.on("response", response => {
      if (new URL(response.url()).pathname === "/api/click")
        ++answered;
    });
    const cdp = await pages[0].context.newCDPSession(phone);
    // `at`: the event's time stamp, in seconds since the epoch (none: now).
    const touch = (type, angle, at) => cdp.send("Input.dispatchTouchEvent", {
      type, touchPoints: type === "touchEnd" ? [] : [{
        x: centre.x + radius * Math.sin(angle), y: centre.y - radius * Math.cos(angle), id: 1}],
      ...(at === undefined ? {} : {timestamp: at}),
    });
    await touch("touchStart", 0);
    for (let i = 1; i <= 30; ++i) {
      await touch("touchMove", sweep * i / 30);
      await sleep(20);
    }
    await sleep(200); // still before lifting: no flick
    await touch("touchEnd");
    // Three steps of the knob's wheel: three WheelDown at the same point
    // bring it back, two do not.
    const after = await waitFor("COM1 tuned, the drag's three steps answered", async () => {
      if (answered < 3)
        return null;
      const now = await com1();
      return now !== before && now;
    });
    await sleep(300);
    if (await com1() !== after)
      fail(`COM1 went on changing after the drag: ${after}, then ${await com1()}`);
    const wheelDown = () => json(`${own}api/click`, {
      method: "POST", body: JSON.stringify({window: 0, x: spot.x + spot.width / 2,
                                             y: spot.y + 5, kind: "WheelDown"})});
    // ---- Every page shows the new digits, as the server draws them ----
    for (const [i, {device, page}] of pages.entries()) {
      await waitFor(`${device.name} showing the new digits as the server draws them`, async () => {
        const s = await shown(page);
        return s.hash !== shownBefore[i].hash && s.hash === await served(s.scale);
      });
    }
    if (opts.screenshots) {
      await pages[0].page.screenshot({path: join(opts.screenshots, "cockpit-phone.png")});
      await pages[1].page.screenshot({path: join(opts.screenshots, "cockpit-tablet.png")});
    }
    await wheelDown();
    await wheelDown();
    const twoBack = await com1();
    await wheelDown();
    const threeBack = await com1();
    if (threeBack !== before || twoBack === before)
      fail(`the drag was not three steps: ${before} became ${after}, two back ${twoBack}, ` +
           `three back ${threeBack}`);

    // ---- A tap is a left click, a long press a right click ----
    const tapPoint = {x: geometry.left + (spot.x + spot.width * 0.9) * geometry.display,
                      y: geometry.top + (spot.y + spot.height / 2) * geometry.display};
    await phone.touchscreen.tap(tapPoint.x, tapPoint.y); // the right half: MHz up
    const tapped = await waitFor("the tap", async () => (await com1()) !== before && com1());
    await touchHold(cdp, tapPoint, 700); // a right click: the knob's MHz down
    await waitFor("the long press", async () => (await com1()) === before);
    if (tapped === before)
      fail("the tap did nothing");

    // ---- A flick gives more steps than its travel; a mouse wheel notch one ----
    const mhz = text => Number(text);
    // 10 ms apart by their time stamps, however slowly a loaded machine
    // hands them over: the page takes a flick's speed from those.
    const flickAt = Date.now() / 1000;
    await touch("touchStart", 0, flickAt);
    for (const i of [1, 2, 3, 4])
      await touch("touchMove", (2.5 * StepPx / radius) * i / 4, flickAt + 0.01 * i);
    await touch("touchEnd", undefined, flickAt + 0.05);
    // The flick's steps come one after another: it is done when COM1 has
    // stayed the same for a second.
    const flicked = await waitFor("the flick", async () => {
      const now = await com1();
      for (let i = 0; i < 4; ++i) {
        await sleep(250);
        if (await com1() !== now)
          return null;
      }
      return now !== before && now;
    }, 20000);
    // COM whole megahertz go round from 136 to 118: 19 of them.
    const flickSteps = ((Math.round(mhz(flicked) - mhz(before)) % 19) + 19) % 19;
    if (flickSteps <= 2)
      fail(`a flick of two steps and a half gave ${flickSteps} steps: ${before} to ${flicked}`);
    for (let i = 0; i < flickSteps; ++i)
      await wheelDown();
    if (await com1() !== before)
      fail(`${flickSteps} steps down did not undo the flick: ${await com1()}`);
    const {page: monitor} = pages[4];
    const monitorFrame = await monitor.evaluate(() => {
      const r = document.getElementById("frame").getBoundingClientRect();
      return {left: r.left, top: r.top, display: r.width / 600};
    });
    await monitor.mouse.move(monitorFrame.left + (spot.x + spot.width / 2) * monitorFrame.display,
                             monitorFrame.top + (spot.y + 5) * monitorFrame.display);
    await monitor.mouse.wheel(0, -100);
    const wheeled = await waitFor("the wheel", async () => (await com1()) !== before && com1());
    if (Math.round(mhz(wheeled) - mhz(before)) !== 1)
      fail(`a wheel notch tuned ${before} to ${wheeled}`);
    await wheelDown();

    // ---- A paired device looks and presses, and nothing else ----
    for (const [path, body] of [["/api/layout/move", {window: "Window00", key: "gauge03", x: 1}],
                                ["/api/layout/save", {}], ["/api/run", {reset: true}]]) {
      const status = await phone.evaluate(async ([path, body]) => (await fetch(path, {
        method: "POST", headers: {"Content-Type": "application/json"}, body: JSON.stringify(body),
      })).status, [path, body]);
      if (status !== 403)
        fail(`a paired device's ${path} got ${status}`);
    }
    const layout = (await json(`${own}api/layout`)).body;
    if (layout.changes.length)
      fail(`the layout changed: ${JSON.stringify(layout.changes)}`);

    // ---- A page of another site reaches none of it ----
    await new Promise(done => other.listen(0, "127.0.0.3", done));
    const crossSite = await pages[1].context.newPage();
    await crossSite.goto(`http://127.0.0.3:${other.address().port}/`);
    const reached = await crossSite.evaluate(async ([network, spot]) => {
      const results = [];
      for (const init of [{}, {credentials: "include"}]) {
        try {
          const response = await fetch(`${network}/api/state`, init);
          results.push(`read ${response.status}`);
        } catch (error) {
          results.push("refused");
        }
      }
      // A request it cannot read but that would still act, if it were let through.
      await fetch(`${network}/api/click`, {
        method: "POST", mode: "no-cors", credentials: "include",
        body: JSON.stringify({window: 0, x: spot.x + spot.width - 5, y: spot.y + spot.height / 2}),
      }).catch(() => {});
      return results;
    }, [network, spot]);
    if (reached.some(r => r !== "refused"))
      fail(`another site read the state: ${reached}`);
    await sleep(300);
    if (await com1() !== before)
      fail(`another site's request tuned COM1: ${await com1()}`);

    // ---- A forgotten device is refused at once, its page says so ----
    const devices = (await json(`${own}api/pairing`)).body.devices;
    if (devices.length !== Devices.length)
      fail(`${devices.length} devices are listed, not ${Devices.length}`);
    const last = pages[pages.length - 1];
    const forgotten = devices[devices.length - 1];
    // Forgotten by its button on this machine's page, which lists every device.
    const row = `#device-list li[data-device="${forgotten.id}"]`;
    await waitFor("the devices listed on this machine's page", async () =>
      (await owner.$$("#device-list li[data-device]")).length === Devices.length);
    await owner.click(`${row} button`);
    await waitFor("the device gone from the list", async () => !(await owner.$(row)));
    if ((await json(`${own}api/pairing`)).body.devices.some(d => d.id === forgotten.id))
      fail("the forgotten device is still paired");
    await waitFor("the forgotten device's notice", async () =>
      /not paired/.test(await last.page.textContent("#notice")), 15000);
    answer = await last.page.goto(`${network}/cockpit`);
    if (answer.status() !== 403)
      fail(`a forgotten device got ${answer.status()}`);
    console.log(`cockpit: ${Devices.length} devices paired, a drag tuned COM1 ${before} to ${after} ` +
                `(three steps) on all of them, a flick ${flickSteps} steps; the refusals held`);
    return 0;
  } finally {
    other.close();
    await browser.close();
    await stopServer(server);
    rmSync(scratch, {recursive: true, force: true});
  }
}

// A finger held still at a point for `ms`.
async function touchHold(cdp, point, ms) {
  await cdp.send("Input.dispatchTouchEvent", {type: "touchStart", touchPoints: [{...point, id: 2}]});
  await sleep(ms);
  await cdp.send("Input.dispatchTouchEvent", {type: "touchEnd", touchPoints: []});
}

run().then(code => process.exit(code), error => {
  console.error(`cockpit test failed: ${error.stack || error}`);
  process.exit(1);
});
