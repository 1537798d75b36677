// Running FlightGear headless for korvane-panel --flightgear: Xvfb, fgfs in
// a D-Bus session of its own, its HTTP property interface, and the
// preview's API. Used by the live test (tests/flightgear/live.mjs) and the
// latency benchmark (bench/flightgear_latency.mjs). Every process started
// here runs in a group of its own, which endAll() ends.
import {spawn} from "node:child_process";
import {existsSync, statSync} from "node:fs";
import {createServer} from "node:net";
import {delimiter, join} from "node:path";
import {options, sleep} from "../browser/harness.mjs";

export {options, sleep};

export const Skip = 77;
export const ReadySeconds = 150;    // FlightGear's start, a first one building its navaid cache
export const Parked = ["--airport=KSFO"];
// 0.6 nm short of the 28L outer marker (5.25 nm out), frozen until ready.
export const OnApproach = ["--airport=KSFO", "--runway=28L", "--offset-distance=5.85", "--altitude=1700",
                    "--vc=90", "--wind=0@0", "--enable-freeze"];
// FlightGear's property listener sends what changed every frame, rather
// than at most every 0.05 s, dropping what changed in the frames between.
export const ListenerEveryFrame = "--prop:/sim/http/property-websocket/update-interval-secs=0";
// A lean FlightGear: the sky alone drawn, at 40 frames a second, its
// property listener sending every frame.
export const Lean = [ListenerEveryFrame,
  "--aircraft=c172p", "--disable-terrasync", "--disable-real-weather-fetch", "--disable-ai-traffic",
  "--disable-fgcom", "--timeofday=noon", "--geometry=320x240", "--disable-splash-screen",
  "--disable-sound", "--prop:/sim/sound/working=true", // markers light only with sound working
  "--prop:/sim/frame-rate-throttle-hz=40", "--disable-clouds", "--fog-fastest", "--visibility=5000",
  ...["terrain", "models", "aircraft", "clouds"].map(m => `--prop:/sim/rendering/draw-mask/${m}=false`),
];

export function onPath(name) {
  for (const dir of [...(process.env.PATH || "").split(delimiter), "/usr/games"]) {
    const candidate = join(dir, name);
    if (existsSync(candidate) && statSync(candidate).isFile())
      return candidate;
  }
  return "";
}

const started = Date.now();
export const elapsed = () => `${((Date.now() - started) / 1000).toFixed(1)} s`;
export const say = text => console.log(`[${elapsed()}] ${text}`);

export async function waitFor(what, probe, timeout) {
  const until = Date.now() + timeout;
  let last;
  while (Date.now() < until) {
    try {
      last = await probe();
      if (last)
        return last;
    } catch (error) {
      last = error.message;
    }
    await sleep(100);
  }
  throw new Error(`timed out after ${timeout / 1000} s waiting for ${what} (last: ${JSON.stringify(last)})`);
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// ---- Processes, each in a group of its own, ended with its group ----

export const children = [];
export function start(command, args, env = {}) {
  const child = spawn(command, args, {detached: true, stdio: ["ignore", "pipe", "pipe"],
                                      env: {...process.env, ...env}});
  child.output = "";
  for (const stream of [child.stdout, child.stderr])
    stream.on("data", chunk => { child.output = (child.output + chunk).slice(-20000); });
  child.exited = new Promise(resolve => child.on("exit", resolve));
  children.push(child);
  return child;
}
export async function end(child) {
  if (child.exitCode !== null || child.signalCode !== null)
    return;
  try { process.kill(-child.pid, "SIGTERM"); } catch {}
  const done = await Promise.race([child.exited.then(() => true), sleep(5000).then(() => false)]);
  if (!done)
    try { process.kill(-child.pid, "SIGKILL"); } catch {}
  await child.exited;
}

// ---- FlightGear and Korvane over HTTP ----

export async function fgGet(port, path) {
  const response = await fetch(`http://127.0.0.1:${port}/json${path}`, {signal: AbortSignal.timeout(5000)});
  return (await response.json()).value;
}
export async function fgSet(port, path, value) {
  await fetch(`http://127.0.0.1:${port}/json${path}`, {method: "POST", body: JSON.stringify({value}),
                                                        signal: AbortSignal.timeout(5000)});
}
export async function korvane(base, path, body) {
  const response = await fetch(base + path, body === undefined ? {signal: AbortSignal.timeout(5000)} : {
    method: "POST", headers: {"Content-Type": "application/json"}, body: JSON.stringify(body),
    signal: AbortSignal.timeout(5000)});
  const answer = await response.json();
  if (!response.ok)
    throw new Error(`${path}: ${answer.error}`);
  return answer;
}
export const element = async (base, gauge, number) =>
  (await korvane(base, `/api/inspect?gauge=${gauge}`)).elements.find(e => e.number === number);

// FlightGear at `where`, on a free port or the one given, ready, its
// avionics switched on unless `power` is false; `lean`, the options that
// make it lean, and `more`.
export async function startFlightGear(display, where, port = 0,
                                      {lean = Lean, more = [], power = true} = {}) {
  port = port || await freePort();
  const fg = start("dbus-run-session", ["--", onPath("fgfs"), ...lean, ...where, ...more,
                                        `--httpd=127.0.0.1:${port}`], {DISPLAY: display});
  fg.port = port;
  await waitFor("FlightGear ready (FDM, scenery and position)", async () => {
    if (fg.exitCode !== null)
      throw new Error(`fgfs ended: ${fg.output.slice(-2000)}`);
    for (const p of ["/sim/fdm-initialized", "/sim/sceneryloaded", "/sim/position-finalized"])
      if (!(await fgGet(port, p)))
        return false;
    return true;
  }, ReadySeconds * 1000);
  say(`FlightGear ready at 127.0.0.1:${port}`);
  // The c172p switches everything off as it loads: power the avionics.
  await sleep(3000);
  for (const sw of power ? ["master-bat", "master-alt", "master-avionics"] : [])
    await fgSet(port, `/controls/switches/${sw}`, true);
  return fg;
}

// The avionics bus powered (a frozen FlightGear does not update it).
export const powered = fg => waitFor("avionics power in FlightGear",
                              async () => (await fgGet(fg.port, "/systems/electrical/outputs/nav[0]")) > 8, 10000);


// Xvfb on a display it picks itself (named on fd 3); the display's name.
export async function startXvfb() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"],
                     {detached: true, stdio: ["ignore", "ignore", "pipe", "pipe"]});
  xvfb.exited = new Promise(resolve => xvfb.on("exit", resolve));
  children.push(xvfb);
  return ":" + (await new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", chunk => {
      text += chunk;
      if (text.includes("\n"))
        resolve(text.trim());
    });
    xvfb.on("exit", () => reject(new Error("Xvfb ended at start")));
  }));
}

// The tools a headless FlightGear needs that are missing.
export const missingTools = () => ["fgfs", "Xvfb", "dbus-run-session"].filter(tool => !onPath(tool));

// korvane-panel serve with these options on a free port; its base URL.
export async function startPreview(program, args) {
  const panel = start(program, ["serve", "--port", "0", ...args]);
  panel.base = await waitFor("the preview's address", async () => {
    const found = panel.output.match(/at (http:\/\/127\.0\.0\.1:\d+)\//);
    if (panel.exitCode !== null)
      throw new Error(`korvane-panel ended: ${panel.output}`);
    return found && found[1];
  }, 20000);
  return panel;
}

export async function endAll() {
  for (const child of children.reverse())
    await end(child);
}
