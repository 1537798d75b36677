// The cockpit page: one window of the panel, or one gauge cut from it,
// fitted to the screen, live and pressed by finger or mouse. The address
// keeps what it shows, so that a tablet's bookmark brings it back:
//
//   /cockpit?window=Window00&gauge=RadioCom1Nav1&scale=2&vibrate=0
//
// window   a window's section name or number (the first window when left out,
//          or the window of the gauge)
// gauge    a placed gauge's label (RadioAdf, RadioTrans#2): only its box is shown
// scale    CSS pixels per window pixel; fitted to the screen, aspect kept, when
//          left out
// vibrate  0: no short vibration on a press
"use strict";

(() => {
  const query = new URLSearchParams(location.search);
  const notice = document.getElementById("notice");
  const cut = document.getElementById("cut");
  const canvas = document.getElementById("frame");
  const context = canvas.getContext("2d");
  const pressRing = document.getElementById("press");
  // Every cockpit page asks for its frames at most twice the window's
  // pixels, whatever its screen: pages at one scale share one drawing of
  // each change (at another each scale is drawn again from the bitmaps).
  const MaxScale = 2;
  const MaxFramePixels = 1 << 24;

  const view = {
    window: null,   // the state's window shown
    box: null,      // the part of it shown, in window pixels
    display: 1,     // CSS pixels per window pixel
    scale: 1,       // the server's pixels per window pixel
    version: 0,     // of the frame the canvas holds
    spots: [],      // the click spots that take the wheel, in window pixels
    source: null,   // the event stream
    lastBeat: 0,
    problems: {server: "", flightgear: ""},
    state: {},
  };

  function say(kind, text) {
    view.problems[kind] = text;
    const shown = view.problems.server || view.problems.flightgear;
    notice.textContent = shown;
    notice.hidden = !shown;
  }

  function pick(windows) {
    const wanted = query.get("window");
    const gauge = query.get("gauge");
    const sameName = (a, b) => a.toLowerCase() === b.toLowerCase();
    let window = null;
    if (wanted !== null)
      window = windows.find(w => sameName(w.name, wanted) || String(w.index) === wanted) || null;
    else if (gauge !== null)
      window = windows.find(w => w.gauges.some(g => sameName(g.label, gauge))) || null;
    else
      window = windows[0] || null;
    if (!window)
      return {error: `No window ${wanted === null ? "" : `"${wanted}" `}on this panel` +
                     `: ${windows.map(w => w.name).join(", ")}`};
    let box = {x: 0, y: 0, width: window.width, height: window.height};
    if (gauge !== null) {
      const found = window.gauges.find(g => sameName(g.label, gauge));
      if (!found)
        return {error: `No gauge "${gauge}" in ${window.name}: ` +
                       window.gauges.map(g => g.label).join(", ")};
      // The gauge's box, within its window.
      const x = Math.max(0, found.x), y = Math.max(0, found.y);
      box = {x, y, width: Math.min(window.width, found.x + found.width) - x,
             height: Math.min(window.height, found.y + found.height) - y};
    }
    return {window, box};
  }

  // Fits the box to the screen (or the scale asked), and the server's
  // scale to the screen's density; true when the server's scale changed.
  function fit() {
    const asked = Number(query.get("scale"));
    const {box, window} = view;
    const display = asked > 0 && asked <= 16
      ? asked
      : Math.min(innerWidth / box.width, innerHeight / box.height);
    let scale = Math.min(MaxScale, Math.max(1, Math.ceil(display * (devicePixelRatio || 1))));
    while (scale > 1 && window.width * window.height * scale * scale > MaxFramePixels)
      --scale;
    view.display = display;
    cut.style.width = `${box.width * display}px`;
    cut.style.height = `${box.height * display}px`;
    canvas.style.width = `${window.width * display}px`;
    canvas.style.height = `${window.height * display}px`;
    canvas.style.left = `${-box.x * display}px`;
    canvas.style.top = `${-box.y * display}px`;
    if (scale === view.scale && canvas.width === window.width * scale)
      return false;
    view.scale = scale;
    canvas.width = window.width * scale;
    canvas.height = window.height * scale;
    view.version = 0;
    return true;
  }

  // Lays a frame box (as /api/window/N.rgba sends it) on the canvas.
  function paint(bytes) {
    const words = new DataView(bytes);
    if (bytes.byteLength < 32 || words.getUint32(0, true) !== 0x3146564b) // "KVF1"
      return false;
    const [version, width, height, x, y, boxWidth, boxHeight] =
      [4, 8, 12, 16, 20, 24, 28].map(offset => words.getUint32(offset, true));
    if (width !== canvas.width || height !== canvas.height)
      return false;
    if (boxWidth > 0 && boxHeight > 0)
      context.putImageData(
        new ImageData(new Uint8ClampedArray(bytes, 32, boxWidth * boxHeight * 4), boxWidth, boxHeight),
        x, y);
    view.version = version;
    canvas.dataset.version = String(version);
    return true;
  }

  function showState(state) {
    Object.assign(view.state, state); // a state event carries what changed
    const fg = view.state.flightgear;
    say("flightgear", fg && fg.connection !== "connected"
      ? `FlightGear ${fg.connection}: ${fg.text || "waiting"} (it reconnects by itself)` : "");
  }

  function openEvents() {
    if (view.source)
      view.source.close();
    const scales = view.state.windows.map(w => (w.index === view.window.index ? view.scale : 1));
    const source = new EventSource(`/api/events?scales=${scales.join(",")}&log=999999999999`);
    view.source = source;
    view.lastBeat = performance.now();
    source.addEventListener("open", () => {
      say("server", "");
      view.lastBeat = performance.now();
    });
    source.addEventListener("state", event => showState(JSON.parse(event.data)));
    source.addEventListener("beat", () => { view.lastBeat = performance.now(); });
    source.addEventListener("frame", event => {
      view.lastBeat = performance.now();
      const {window: index, box} = JSON.parse(event.data);
      if (index !== view.window.index)
        return;
      const text = atob(box);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i)
        bytes[i] = text.charCodeAt(i);
      if (!paint(bytes.buffer))
        openEvents(); // drawn at a scale the canvas no longer has
    });
    source.addEventListener("error", () => {
      if (source.readyState !== EventSource.CLOSED) {
        say("server", "The Korvane server is gone: reconnecting…");
        return; // the browser tries again by itself
      }
      source.close();
      if (view.source === source)
        view.source = null;
      reconnect();
    });
  }

  // After the stream was refused or lost: the state again (the panel may
  // have changed with a restart), then the stream.
  let reconnecting = false;
  async function reconnect() {
    if (reconnecting)
      return;
    reconnecting = true;
    for (;;) {
      try {
        const response = await fetch("/api/state?log=999999999999");
        if (response.status === 403) {
          say("server", "This device is not paired: open the pairing address again.");
        } else if (response.ok) {
          await start(await response.json());
          break;
        } else {
          say("server", `The Korvane server answers ${response.status}: trying again…`);
        }
      } catch (error) {
        say("server", "The Korvane server is gone: reconnecting…");
      }
      await new Promise(done => setTimeout(done, 2000));
    }
    reconnecting = false;
  }

  async function start(state) {
    view.state = state;
    const picked = pick(state.windows);
    if (picked.error) {
      say("server", picked.error);
      return;
    }
    view.window = picked.window;
    view.box = picked.box;
    view.scale = 0;
    fit();
    showState(state);
    try {
      const response = await fetch(`/api/spots?window=${view.window.index}`);
      view.spots = response.ok ? (await response.json()).spots : [];
    } catch (error) {
      view.spots = [];
    }
    openEvents();
  }

  // ---- Presses ----

  // A canvas point (CSS pixels) as a window pixel.
  function windowPoint(point) {
    return {x: Math.floor(point.x / view.display), y: Math.floor(point.y / view.display)};
  }

  // The topmost, innermost spot that takes the wheel at a point, in CSS pixels.
  function spotAt(point) {
    const at = windowPoint(point);
    let best = null;
    for (const spot of view.spots)
      if (at.x >= spot.x && at.y >= spot.y && at.x < spot.x + spot.width && at.y < spot.y + spot.height &&
          (!best || spot.gauge > best.gauge || (spot.gauge === best.gauge && spot.depth >= best.depth)))
        best = spot;
    if (!best)
      return null;
    const d = view.display;
    return {x: best.x * d, y: best.y * d, width: best.width * d, height: best.height * d};
  }

  // Presses go out one after another, in order.
  let sending = Promise.resolve();
  function press(point, kind) {
    const at = windowPoint(point);
    const body = JSON.stringify({window: view.window.index, x: at.x, y: at.y, kind});
    sending = sending.then(() => fetch("/api/click", {
      method: "POST", headers: {"Content-Type": "application/json"}, body,
    })).then(response => {
      if (response.status === 403)
        say("server", "This device is not paired: open the pairing address again.");
    }).catch(() => say("server", "The Korvane server is gone: reconnecting…"));
  }

  const vibrate = query.get("vibrate") !== "0" && "vibrate" in navigator;
  let fadeTimer = null;
  function feedback(state, point) {
    if (vibrate && state !== "release")
      navigator.vibrate(state === "long" ? 30 : 8);
    pressRing.hidden = false;
    pressRing.classList.remove("fading");
    pressRing.dataset.state = state;
    pressRing.style.left = `${point.x - view.box.x * view.display}px`;
    pressRing.style.top = `${point.y - view.box.y * view.display}px`;
    clearTimeout(fadeTimer);
    fadeTimer = setTimeout(() => pressRing.classList.add("fading"), state === "press" ? 600 : 150);
  }

  KnobGestures.attach(canvas, spotAt, {
    click: (point, kind) => press(point, kind),
    step: (point, kind, count) => {
      for (let i = 0; i < count; ++i)
        press(point, kind);
    },
    feedback,
  });

  // ---- The screen ----

  // Full screen and the screen kept awake, from the first press (browsers
  // allow them only then; the wake lock also needs https or this machine).
  let wakeLock = null;
  async function keepAwake() {
    if (!("wakeLock" in navigator) || document.visibilityState !== "visible" || wakeLock)
      return;
    try {
      wakeLock = await navigator.wakeLock.request("screen");
      wakeLock.addEventListener("release", () => { wakeLock = null; });
    } catch (error) {
      wakeLock = null;
    }
  }
  document.addEventListener("pointerdown", () => {
    if (query.get("fullscreen") !== "0" && !document.fullscreenElement &&
        document.documentElement.requestFullscreen)
      document.documentElement.requestFullscreen({navigationUI: "hide"}).catch(() => {});
    keepAwake();
  }, {capture: true});
  document.addEventListener("visibilitychange", keepAwake);

  const refit = () => {
    if (view.window && fit() && view.source)
      openEvents(); // frames at the new scale
  };
  addEventListener("resize", refit);
  if (screen.orientation)
    screen.orientation.addEventListener("change", refit);

  // No beat for three seconds: the stream is stuck somewhere; open another.
  setInterval(() => {
    if (view.source && performance.now() - view.lastBeat > 3000) {
      say("server", "No word from the Korvane server: reconnecting…");
      view.source.close();
      view.source = null;
      reconnect();
    }
  }, 1000);

  say("server", "Connecting to the Korvane server…");
  reconnect();
})();
