// korvane-panel serve --flightgear against a real FlightGear, which this
// test starts (under Xvfb, in a D-Bus session of its own) and stops:
//   - the c172p as it loads, its avionics off: the page says why the panel
//     is dark and offers to switch it on, which powers FlightGear's bus;
//   - FlightGear's COM1 shows on the Korvane radio;
//   - a click on the NAV1 inner knob's right half tunes FlightGear's NAV1
//     one 50 kHz channel up;
//   - NAV1 on the SFO VOR-DME, parked at KSFO: the Korvane DME shows the
//     distance FlightGear's DME shows, within the display's tenth;
//   - FlightGear stopped: "no answer" on the page's state within 2 s, the
//     preview cycling on; FlightGear started again, on an ILS approach to
//     KSFO 28L short of the outer marker: Korvane connects again with fresh
//     gauges, the fuel computer showing 0.00 used; NAV1 tuned to the SFO
//     VOR-DME ahead: its radial, TO/FROM flag and the DME's time to station
//     are FlightGear's; Korvane lights
//     the outer-marker lamp, and the fuel computer shows FlightGear's flow;
//   - FlightGear started again with the ufo: Korvane connects with fresh
//     gauges and names the aircraft.
// Exit 77 (a skip) when fgfs, Xvfb or dbus-run-session is missing.
//
//   node tests/flightgear/live.mjs --program build/native/korvane-panel [--record FILE]
//
// With --record the approach's session is kept as a scenario in FILE, and
// the ufo is not flown.
import {Skip, children, options, elapsed, element, end, endAll, fgGet, fgSet, korvane, Lean, missingTools,
        OnApproach, Parked, powered, say, sleep, startFlightGear, startPreview, startXvfb,
        waitFor} from "./flightgear.mjs";

// An A: variable's value as the preview holds it.
async function aVar(base, name, unit) {
  const found = (await korvane(base, "/api/watch")).a.find(a => a.name === name && a.unit === unit);
  return Number(found.raw);
}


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

    // The c172p as it loads: battery, alternator and avionics off.
    let fg = await startFlightGear(display, Parked, 0, {power: false});
    await fgSet(fg.port, "/instrumentation/comm[0]/frequencies/selected-mhz", 121.8);
    await fgSet(fg.port, "/instrumentation/nav[0]/frequencies/selected-mhz", 115.8);

    const recordArgs = record ? ["--record", record] : [];
    const panel = await startPreview(program, ["--flightgear", `127.0.0.1:${fg.port}`, ...recordArgs]);
    const base = panel.base;
    const dark = await waitFor("the dark-panel notice", async () => {
      const s = (await korvane(base, "/api/state")).flightgear;
      return s.connection === "connected" && s.notices.some(n => n.startsWith("the panel is dark")) && s;
    }, 10000);
    check(dark.switchOn === "battery, alternator and avionics",
          `the page says "${dark.notices[0]}" and offers to switch the ${dark.switchOn} on`);
    await korvane(base, "/api/flightgear", {switchOn: true});
    await powered(fg);
    await waitFor("the notice gone", async () =>
      !(await korvane(base, "/api/state")).flightgear.notices.some(n => n.startsWith("the panel is dark")), 5000);
    check(true, "switched on from the page: FlightGear's avionics bus powered, the notice gone");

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

    // Started again, on the approach, at the port the preview was told:
    // another flight, on fresh gauges.
    fg = await startFlightGear(display, OnApproach, fg.port);
    const again = await waitFor("Korvane connected again", async () => {
      const s = await korvane(base, "/api/state");
      return s.flightgear.connection === "connected" && s.session > later.session && s;
    }, 20000);
    check(true, `Korvane connected again to the FlightGear started anew, on fresh gauges (session ${
      later.session} -> ${again.session})`);
    // Frozen still: the fuel on board as the gauges were placed.
    const fuelAtStart = await fgGet(fg.port, "/consumables/fuel/total-fuel-gal_us");
    await fgSet(fg.port, "/sim/freeze/clock", false);
    await fgSet(fg.port, "/sim/freeze/master", false);
    await powered(fg);
    // The fuel used shows once the engine's flow does ("--.--" before).
    const [used, burnt] = await waitFor("the fuel used", async () => {
      const text = (await element(base, "FuelFlow", 6)).text;
      const fuel = await fgGet(fg.port, "/consumables/fuel/total-fuel-gal_us");
      return text !== "--.--" && [parseFloat(text), fuelAtStart - fuel];
    }, 40000);
    check(Math.abs(used - burnt) <= 0.015,
          `the fuel computer shows ${used.toFixed(2)} gal used, what FlightGear burnt since the flight began (${
            burnt.toFixed(3)} of ${fuelAtStart.toFixed(2)} gal)`);

    // NAV1 on the SFO VOR-DME ahead: its radial and TO/FROM flag, and the
    // DME's time to station, are FlightGear's (read one after the other, so near).
    await fgSet(fg.port, "/instrumentation/nav[0]/frequencies/selected-mhz", 115.8);
    const [radial, fgRadial, toFrom, fgToFrom] = await waitFor("NAV1's radial and flag", async () => {
      const value = await aVar(base, "NAV RADIAL:1", "degrees");
      const flag = await aVar(base, "NAV TOFROM:1", "enum");
      const fgValue = await fgGet(fg.port, "/instrumentation/nav[0]/radials/actual-deg");
      const fgFlag = (await fgGet(fg.port, "/instrumentation/nav[0]/to-flag")) ? 1
                     : (await fgGet(fg.port, "/instrumentation/nav[0]/from-flag")) ? 2 : 0;
      return fgFlag !== 0 && Math.abs(value - fgValue) < 1 && flag === fgFlag && [value, fgValue, flag, fgFlag];
    }, 10000);
    check(true, `NAV1: radial ${radial.toFixed(1)} (FlightGear ${fgRadial.toFixed(1)}), ${
      ["off", "TO", "FROM"][toFrom]} (FlightGear ${["off", "TO", "FROM"][fgToFrom]})`);
    const [minutes, fgMinutes] = await waitFor("the DME's time to station", async () => {
      const value = await aVar(base, "NAV DME TIME:1", "minutes");
      const fgValue = await fgGet(fg.port, "/instrumentation/dme/indicated-time-min");
      return value > 0 && Math.abs(value - fgValue) < 0.2 && [value, fgValue];
    }, 15000);
    check(true, `the DME's time to station: ${minutes.toFixed(1)} min (FlightGear ${fgMinutes.toFixed(1)})`);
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

    // A second aircraft: the ufo, parked; not while recording, since its
    // flight would start a recording of its own.
    await end(fg);
    if (record) {
      try { process.kill(-panel.pid, "SIGINT"); } catch {}
      await Promise.race([panel.exited, sleep(5000)]);
      say("done (the approach recorded; the ufo not flown)");
      return 0;
    }
    const before = (await korvane(base, "/api/state")).session;
    fg = await startFlightGear(display, Parked, fg.port,
                               {lean: [...Lean.filter(o => !o.startsWith("--aircraft=")), "--aircraft=ufo"]});
    const ufo = await waitFor("the ufo", async () => {
      const s = await korvane(base, "/api/state");
      return s.flightgear.connection === "connected" && s.flightgear.aircraft === "ufo" && s.session > before && s;
    }, 20000);
    const lacks = ufo.log.map(l => l.text).find(t => t.includes("the aircraft ufo does not publish"));
    check(true, `Korvane flies the ufo on fresh gauges${lacks ? `; ${lacks.slice(0, 160)}...` : ""}`);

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
