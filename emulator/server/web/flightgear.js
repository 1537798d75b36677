// The FlightGear line of the page (korvane-panel serve --flightgear): the
// connection, the aircraft, the station the DME follows, and a button that
// connects or disconnects. Hidden without --flightgear.
"use strict";

(() => {
  const box = document.getElementById("flightgear");
  const text = document.getElementById("flightgear-text");
  const toggle = document.getElementById("flightgear-toggle");
  let connected = true;

  toggle.addEventListener("click", () => {
    api("/api/flightgear", {connected: !connected}).catch(error => toast(error.message));
  });

  page.hooks.stateShown.push(state => {
    const fg = state.flightgear;
    box.hidden = !fg;
    if (!fg)
      return;
    connected = fg.connection !== "off";
    const parts = [fg.text];
    if (fg.aircraft)
      parts.push(`aircraft ${fg.aircraft}`);
    // The distance is null out of range; anything but a number is shown as none.
    const dme = typeof fg.dmeNm === "number" && Number.isFinite(fg.dmeNm) ? fg.dmeNm : null;
    if (fg.navIdent || dme !== null)
      parts.push(`station ${fg.navIdent || "?"}` + (dme !== null ? `, DME ${dme.toFixed(1)} NM` : ""));
    text.textContent = parts.join(" · ");
    box.dataset.connection = fg.connection;
    toggle.textContent = connected ? "Disconnect" : "Connect";
  });
})();
