// What the browser test and the page benchmark share: their options, the
// preview started on a free loopback port, Chromium found on PATH, waits.
import {spawn} from "node:child_process";
import {existsSync, statSync} from "node:fs";
import {delimiter, join, resolve} from "node:path";

// Without partial raster a part of the page drawn again (a clock that
// ticks) is drawn whole, so that its anti-aliased edges come out the same
// as in a page drawn once: the screenshots are the same on every run.
export const ChromiumFlags = [
  "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  "--disable-partial-raster",
];

// "--name value" pairs into `defaults`' names; an unknown name is an error,
// and so is a missing --program.
export function options(defaults, usage) {
  const args = process.argv.slice(2);
  const found = {...defaults};
  for (let i = 0; i + 1 < args.length; i += 2) {
    const name = args[i].replace(/^--/, "");
    if (!(name in found))
      throw new Error(`unknown option ${args[i]}`);
    found[name] = args[i + 1];
  }
  if (!found.program)
    throw new Error(`usage: ${usage}`);
  return found;
}

export function onPath(names) {
  for (const dir of (process.env.PATH || "").split(delimiter))
    for (const name of names) {
      const candidate = join(dir, name);
      if (existsSync(candidate) && statSync(candidate).isFile())
        return candidate;
    }
  return "";
}

export const sleep = ms => new Promise(done => setTimeout(done, ms));

// Polls `probe` until it gives a truthy value; fails after `timeout` ms.
export async function waitFor(what, probe, timeout = 10000) {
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

// Polls `probe` until it has given the same truthy value (compared as
// JSON) for `quiet` ms, and resolves with it: a page still laying out after
// the last change is neither measured nor acted on half-way.
export async function atRest(what, probe, quiet = 300, timeout = 10000) {
  let last = null;
  return waitFor(what, async () => {
    const now = await probe();
    const text = JSON.stringify(now);
    if (!last || text !== last.text) {
      last = {text, since: Date.now()};
      return null;
    }
    return now && Date.now() - last.since >= quiet ? now : null;
  }, timeout);
}

// Starts the preview on a free loopback port; resolves with its address.
// With `cwd` it runs there (the panel named relative to it); `more` are
// more options of serve. `server.output()` is what it printed so far.
export function startServer(program, resources, panel, cwd, more = []) {
  const args = ["serve", "--port", "0", ...more];
  if (resources)
    args.push("--resources", resolve(resources));
  if (panel)
    args.push("--panel", panel);
  const server = spawn(resolve(program), args, {stdio: ["ignore", "pipe", "pipe"], cwd});
  let output = "";
  const address = new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error(`no address from the server: ${output}`)), 20000);
    const read = chunk => {
      output += chunk;
      const match = output.match(/at (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (match) {
        clearTimeout(timer);
        done(match[1]);
      }
    };
    server.stdout.on("data", read);
    server.stderr.on("data", read);
    server.on("exit", code => fail(new Error(`the server exited (${code}): ${output}`)));
  });
  server.output = () => output;
  return {server, address};
}

// Stops a server started so, and waits until it has gone.
export async function stopServer(server) {
  server.kill("SIGTERM");
  await new Promise(done => server.exitCode !== null ? done() : server.on("exit", done));
}
