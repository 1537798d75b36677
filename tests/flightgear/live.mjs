// korvane-panel serve --flightgear against a real FlightGear, which this
// test starts (under Xvfb, in a D-Bus session of its own) and stops:
//   - FlightGear's COM1 shows on the Korvane radio;
//   - a click on the NAV1 inner knob's right half tunes FlightGear's NAV1
//     one 50 kHz channel up;
//   - NAV1 on the SFO VOR-DME, parked at KSFO: the Korvane DME shows the
//     distance FlightGear's DME shows, within the display's tenth;
//   - FlightGear stopped: "no answer" on the page's state within 2 s, the
//     preview cycling on; FlightGear started again, on an ILS approach to
//     KSFO 28L short of the outer marker: Korvane connects again, lights
//     the outer-marker lamp, and the fuel computer shows FlightGear's flow.
// Exit 77 (a skip) when fgfs, Xvfb or dbus-run-session is missing.
//
//   node tests/flightgear/live.mjs --program build/native/korvane-panel [--record FILE]
//
// With --record the approach's session is kept as a scenario in FILE.
import {Skip, children, options, elapsed, element, end, endAll, fgGet, fgSet, korvane, missingTools, OnApproach,
        Parked, powered, say, sleep, startFlightGear, startPreview, startXvfb, waitFor} from "./flightgear.mjs";


function check(condition, text) {
  if (!condition)
    throw new Error(text);
  say(`ok: ${text}`);
}

async function main() {
  const {program, record} = options({program: "", record: ""}, "node live.mjs --program PATH [--record FILE]");
  const missing = missingTools();
  if (missing.length) {
    console.log(`SKIP: ${missing.join(", ")} not installed (scripts/setup --flightgear installs FlightGear)`);
    return Skip;
  }
  try {
    const display = await startXvfb();
    say(`Xvfb on ${display}`);

    let fg = await startFlightGear(display, Parked);
    await powered(fg);
    await fgSet(fg.port, "/instrumentation/comm[0]/frequencies/selected-mhz", 121.8);
    await fgSet(fg.port, "/instrumentation/nav[0]/frequencies/selected-mhz", 115.8);

    const recordArgs = record ? ["--record", record] : [];
    const panel = await startPreview(program, ["--flightgear", `127.0.0.1:${fg.port}`, ...recordArgs]);
    const base = panel.base;
    await waitFor("Korvane connected", async () =>
      (await korvane(base, "/api/state")).flightgear.connection === "connected", 10000);

    // COM1 121.80 on the radio's four digits (elements 9 to 6: tens of MHz to hundredths).
    const comDigits = async () => {
      const digits = [];
      for (let n = 9; n >= 6; --n)
        digits.push((await element(base, "RadioCom1Nav1_1", n)).value);
      return digits.join("");
    };
    await waitFor("COM1 121.80 on the Korvane radio", async () => {
      const digits = await comDigits();
      if (digits !== "2180")
        throw new Error(`the radio shows ${digits}, FlightGear's COM1 is ${
          await fgGet(fg.port, "/instrumentation/comm[0]/frequencies/selected-mhz")}`);
      return true;
    }, 5000);
    check(true, "FlightGear's COM1 121.80 shows on the Korvane radio");

    // The NAV1 inner knob's right half (window pixel of the built-in panel).
    const navBefore = await fgGet(fg.port, "/instrumentation/nav[0]/frequencies/selected-mhz");
    await korvane(base, "/api/click", {window: 0, x: 544, y: 316});
    const navAfter = await waitFor("FlightGear's NAV1 to change", async () => {
      const now = await fgGet(fg.port, "/instrumentation/nav[0]/frequencies/selected-mhz");
      return Math.abs(now - navBefore) > 0.001 && now;
    }, 3000);
    check(Math.abs(navAfter - navBefore - 0.05) < 0.001,
          `the NAV1 knob tuned FlightGear from ${navBefore} to ${navAfter}, one 50 kHz channel`);
    await korvane(base, "/api/click", {window: 0, x: 520, y: 316}); // and back down
    await waitFor("NAV1 back on 115.80", async () =>
      Math.abs(await fgGet(fg.port, "/instrumentation/nav[0]/frequencies/selected-mhz") - 115.8) < 0.001, 3000);

    // The DME: Korvane's "  1.0 NM" against FlightGear's reading.
    const [shown, fgDme] = await waitFor("a DME reading on both", async () => {
      const inRange = await fgGet(fg.port, "/instrumentation/dme/in-range");
      const text = (await element(base, "RadioDME", 4)).text;
      const distance = await fgGet(fg.port, "/instrumentation/dme/indicated-distance-nm");
      const value = parseFloat(text);
      if (!inRange || !Number.isFinite(value))
        throw new Error(`FlightGear's DME in range: ${inRange}, ${distance} NM; Korvane's DME: "${text}"`);
      return [value, distance];
    }, 15000);
    // The display truncates to the tenth.
    check(fgDme - shown >= -0.001 && fgDme - shown < 0.101,
          `the Korvane DME shows ${shown} NM, FlightGear's DME ${fgDme.toFixed(3)} NM`);
    // The station's ident comes on its own property, after the DME's
    // reading as often as before it.
    const state = await waitFor("the station's ident", async () => {
      const s = await korvane(base, "/api/state");
      return s.flightgear.navIdent && s;
    }, 5000);
    check(state.flightgear.aircraft === "c172p" && state.flightgear.navIdent === "SFO",
          `the page names the aircraft (${state.flightgear.aircraft}) and the station (${state.flightgear.navIdent})`);

    // FlightGear stops: "no answer" within 2 s, the preview cycling on.
    await end(fg);
    const stoppedAt = Date.now();
    const silent = await waitFor("no answer", async () => {
      const s = await korvane(base, "/api/state");
      return s.flightgear.text.startsWith("FlightGear: no answer") && s;
    }, 5000);
    const noticed = (Date.now() - stoppedAt) / 1000;
    check(noticed <= 2, `"${silent.flightgear.text}" ${noticed.toFixed(1)} s after FlightGear stopped`);
    await sleep(500);
    const later = await korvane(base, "/api/state");
    check(later.cycle > silent.cycle, `the preview cycles on (cycle ${silent.cycle} -> ${later.cycle})`);

    // Started again, on the approach, at the port the preview was told.
    fg = await startFlightGear(display, OnApproach, fg.port);
    await waitFor("Korvane connected again", async () =>
      (await korvane(base, "/api/state")).flightgear.connection === "connected", 20000);
    check(true, "Korvane connected again to the FlightGear started anew");
    await fgSet(fg.port, "/sim/freeze/clock", false);
    await fgSet(fg.port, "/sim/freeze/master", false);
    await powered(fg);
    const lamp = await waitFor("the outer-marker lamp", async () =>
      (await element(base, "RadioAudio", 2)).value === "0" && await fgGet(fg.port, "/position/altitude-ft"), 60000);
    check(true, `the Korvane outer-marker lamp is lit over the outer marker (${Math.round(lamp)} ft)`);

    const [flowShown, flowFg] = await waitFor("a steady fuel flow", async () => {
      const fgFlow = await fgGet(fg.port, "/engines/engine/fuel-flow-gph");
      const text = (await element(base, "FuelFlow", 5)).text;
      const value = parseFloat(text);
      return fgFlow > 2 && Number.isFinite(value) && Math.abs(value - fgFlow) <= 0.15 && [value, fgFlow];
    }, 20000);
    check(true, `the fuel computer shows ${flowShown} gph, FlightGear's engine burns ${flowFg.toFixed(2)} gph`);

    await end(fg);
    try { process.kill(-panel.pid, "SIGINT"); } catch {}
    await Promise.race([panel.exited, sleep(5000)]);
    say("done");
    return 0;
  } finally {
    await endAll();
  }
}

main().then(code => process.exit(code), error => {
  console.error(`FAIL [${elapsed()}]: ${error.stack || error}`);
  for (const child of children)
    if (child.output)
      console.error(`--- ${child.spawnargs.slice(0, 3).join(" ")} ...\n${child.output.slice(-3000)}`);
  endAll().then(() => process.exit(1));
});
