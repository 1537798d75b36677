// What FlightGear's ways out lose, and the latency of korvane-panel serve
// --flightgear against a real FlightGear (started here under Xvfb, parked at
// KSFO, lean at 40 frames a second, and stopped at the end).
//
// FlightGear is started twice: as it is by default, and with its property
// listener sending every frame (--prop:/sim/http/property-websocket/
// update-interval-secs=0, the documented command). Each time, COM1 is set
// to CHANGES channels one at a time, each held a while, and for each change
// this measures, from FlightGear's answer to the request that sets it (sent
// in the frame that changed the property; what FlightGear sent in the same
// frame may come first, and counts as 0):
//   - FlightGear's WebSocket property listener (what the bridge listens to)
//     and telnet `subscribe`, each with a client of its own here: when the
//     new value arrives; a change that has not arrived after a second is
//     lost, since neither sends it later;
//   - Korvane: the first frame of the preview's window whose pixels differ.
// It prints the number lost and the median, 95th and 99th percentiles of
// each, in milliseconds and in the host's update cycles (1/18 s); then,
// with the listener sending every frame, the way back: from a click on the
// Korvane COM1 knob to the first read of FlightGear's COM1 that shows it.
//
//   node bench/flightgear_latency.mjs --program build/native/korvane-panel [--changes 200]
import {createConnection} from "node:net";
import {randomBytes} from "node:crypto";
import {endAll, end, fgGet, options, fgSet, freePort, korvane, Lean, ListenerEveryFrame, missingTools,
        Parked, powered, say, Skip, sleep, startFlightGear, startPreview, startXvfb,
        waitFor} from "../tests/flightgear/flightgear.mjs";

const CycleMs = 1000 / 18;
const LostMs = 1000;
const Com1 = "/instrumentation/comm[0]/frequencies/selected-mhz";

// The window's frame after `since` as the preview serves it: its version
// and whether any pixel differs from frame `since`.
async function frameAfter(base, since) {
  const response = await fetch(`${base}/api/window/0.rgba?since=${since}`);
  const bytes = new DataView(await response.arrayBuffer());
  const word = i => bytes.getUint32(4 + 4 * i, true);
  return {version: word(0), changed: word(5) > 0 && word(6) > 0};
}

// Calls `heard(text)` with each text message FlightGear's property
// listener sends for COM1 (a WebSocket client of the smallest kind).
function listen(port, heard) {
  return new Promise((resolve, reject) => {
    const socket = createConnection({host: "127.0.0.1", port});
    let buffer = Buffer.alloc(0), open = false;
    const send = text => {
      const payload = Buffer.from(text), mask = randomBytes(4);
      const head = payload.length < 126 ? Buffer.from([0x81, 0x80 | payload.length])
                                        : Buffer.from([0x81, 0xfe, payload.length >> 8, payload.length & 255]);
      socket.write(Buffer.concat([head, mask, payload.map((b, i) => b ^ mask[i % 4])]));
    };
    socket.on("connect", () => socket.write(
      `GET /PropertyListener HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\n` +
      `Connection: Upgrade\r\nSec-WebSocket-Key: ${randomBytes(16).toString("base64")}\r\n` +
      "Sec-WebSocket-Version: 13\r\n\r\n"));
    socket.on("error", reject);
    socket.on("data", chunk => {
      buffer = Buffer.concat([buffer, chunk]);
      if (!open) {
        const end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
          return;
        buffer = buffer.subarray(end + 4);
        open = true;
        send(JSON.stringify({command: "addListener", node: Com1}));
        resolve(socket);
      }
      while (buffer.length >= 2) {
        let length = buffer[1] & 127, at = 2;
        if (length === 126) { length = buffer.readUInt16BE(2); at = 4; }
        else if (length === 127) { length = Number(buffer.readBigUInt64BE(2)); at = 10; }
        if (buffer.length < at + length)
          return;
        if ((buffer[0] & 15) === 1)
          heard(buffer.subarray(at, at + length).toString());
        buffer = buffer.subarray(at + length);
      }
    });
  });
}

// Calls `heard(line)` with each line FlightGear's telnet interface sends
// after `subscribe` of COM1.
function subscribe(port, heard) {
  return new Promise((resolve, reject) => {
    const socket = createConnection({host: "127.0.0.1", port});
    let text = "";
    socket.on("connect", () => { socket.write(`subscribe ${Com1}\r\n`); resolve(socket); });
    socket.on("error", reject);
    socket.on("data", chunk => {
      text += chunk;
      let end;
      while ((end = text.indexOf("\n")) >= 0) {
        heard(text.slice(0, end).trim());
        text = text.slice(end + 1);
      }
    });
  });
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil(p / 100 * sorted.length) - 1)];
function report(what, samples, changes) {
  const arrived = samples.filter(ms => ms !== undefined && ms <= LostMs).sort((a, b) => a - b);
  const at = p => {
    const ms = percentile(arrived, p);
    return ms === undefined ? "-" : `${ms.toFixed(0)} ms (${(ms / CycleMs).toFixed(1)})`;
  };
  console.log(`| ${what} | ${changes - arrived.length} of ${changes} | ${at(50)} | ${at(95)} | ${at(99)} |`);
}

async function measure(program, display, lean, changes) {
  const telnet = await freePort();
  const fg = await startFlightGear(display, Parked, 0, {lean, more: [`--telnet=${telnet}`]});
  await powered(fg);
  const preview = await startPreview(program, ["--flightgear", `127.0.0.1:${fg.port}`]);
  const {base} = preview;
  await waitFor("Korvane connected", async () =>
    (await korvane(base, "/api/state")).flightgear.connection === "connected", 10000);
  await sleep(1000);

  // The time each channel (in kHz) was heard first, by way.
  const heard = {listener: new Map(), telnet: new Map()};
  const note = (way, mhz) => {
    const khz = Math.round(Number(mhz) * 1000);
    if (Number.isFinite(khz) && !heard[way].has(khz))
      heard[way].set(khz, performance.now());
  };
  const ws = await listen(fg.port, text => {
    try { note("listener", JSON.parse(text).value); } catch {}
  });
  const tn = await subscribe(telnet, line => {
    const found = line.match(/=\s*'?([0-9.]+)/);
    if (found)
      note("telnet", found[1]);
  });
  await sleep(1000);

  const samples = {listener: [], telnet: [], korvane: []};
  for (let i = 0; i < changes; ++i) {
    const khz = 118000 + 25 * (1 + i % 380); // a new channel each time, none repeated soon
    let {version} = await frameAfter(base, 0);
    await fgSet(fg.port, Com1, khz / 1000);
    const t0 = performance.now();
    let seen;
    while (performance.now() - t0 < LostMs) {
      const frame = await frameAfter(base, version);
      if (frame.changed) {
        seen = performance.now() - t0;
        break;
      }
      version = frame.version;
      await sleep(2);
    }
    samples.korvane.push(seen);
    // Held a while, a little more or less, so that changes land at every
    // point of FlightGear's frames.
    await sleep(150 + Math.random() * 100);
    for (const way of ["listener", "telnet"]) {
      const at = heard[way].get(khz);
      samples[way].push(at === undefined ? undefined : Math.max(0, at - t0));
      heard[way].delete(khz);
    }
  }
  ws.destroy();
  tn.destroy();
  return {fg, preview, samples};
}

async function main() {
  const found = options({program: "", changes: "200", rounds: "40"},
                        "node flightgear_latency.mjs --program PATH [--changes N] [--rounds N]");
  const program = found.program, changes = Number(found.changes), rounds = Number(found.rounds);
  if (missingTools().length) {
    console.log(`SKIP: ${missingTools().join(", ")} not installed (scripts/setup --flightgear)`);
    return Skip;
  }
  try {
    const display = await startXvfb();
    const rows = [];
    let last;
    for (const [name, lean] of [["default", Lean.filter(o => o !== ListenerEveryFrame)],
                                ["update-interval-secs=0", Lean]]) {
      if (last) {
        await end(last.preview);
        await end(last.fg);
      }
      say(`FlightGear's listener: ${name}; ${changes} changes`);
      last = await measure(program, display, lean, changes);
      rows.push([`WebSocket listener, ${name}`, last.samples.listener]);
      rows.push([`telnet subscribe, ${name}`, last.samples.telnet]);
      rows.push([`Korvane's changed pixels, listener ${name}`, last.samples.korvane]);
    }
    console.log("| FlightGear change -> | lost | median | 95th | 99th |\n|---|---|---|---|---|");
    for (const [what, samples] of rows)
      report(what, samples, changes);

    const {fg, preview} = last;
    const outward = [];
    for (let i = 0; i < rounds; ++i) {
      const before = await fgGet(fg.port, Com1);
      const t0 = performance.now();
      // The COM1 inner knob: its right half a channel up, its left half down.
      await korvane(preview.base, "/api/click", {window: 0, x: i % 2 ? 222 : 248, y: 316});
      while (Math.abs((await fgGet(fg.port, Com1)) - before) < 0.001)
        ;
      outward.push(performance.now() - t0);
      await sleep(300);
    }
    report("Korvane click -> FlightGear's property", outward, rounds);
    say("done");
    return 0;
  } finally {
    await endAll();
  }
}

main().then(code => process.exit(code), error => {
  console.error(`FAIL: ${error.stack || error}`);
  endAll().then(() => process.exit(1));
});
