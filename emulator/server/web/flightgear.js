// The FlightGear line of the page (korvane-panel serve --flightgear): the
// connection, the aircraft, the station the DME follows, a button that
// connects or disconnects, why the panel is dark with a button that
// switches the aircraft's avionics on, and what FlightGear's listener
// drops. Hidden without --flightgear.
"use strict";

(() => {
  const box = document.getElementById("flightgear");
  const text = document.getElementById("flightgear-text");
  const toggle = document.getElementById("flightgear-toggle");
  const switchOn = document.getElementById("flightgear-switch-on");
  const notices = document.getElementById("flightgear-notices");
  let connected = true;

  toggle.addEventListener("click", () => {
    api("/api/flightgear", {connected: !connected}).catch(error => toast(error.message));
  });
  switchOn.addEventListener("click", () => {
    api("/api/flightgear", {switchOn: true}).catch(error => toast(error.message));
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
    if (fg.connection === "connected") {
      // The distance is null out of range; anything but a number is shown as
      // none; a number as the DME's display shows it: tenths, cut, not rounded.
      const dme = typeof fg.dmeNm === "number" && Number.isFinite(fg.dmeNm) ? fg.dmeNm : null;
      const distance = dme !== null ? `, DME ${(Math.trunc(dme * 10) / 10).toFixed(1)} NM` : "";
      parts.push(fg.navIdent || dme !== null ? `station ${fg.navIdent || "?"}${distance}` : "no station");
    }
    text.textContent = parts.join(" · ");
    box.dataset.connection = fg.connection;
    toggle.textContent = connected ? "Disconnect" : "Connect";
    switchOn.hidden = !fg.switchOn;
    switchOn.textContent = fg.switchOn ? `Switch ${fg.switchOn} on` : "Switch on";
    const shown = fg.notices.join("\n");
    if (notices.dataset.shown !== shown) {
      notices.dataset.shown = shown;
      notices.replaceChildren(...fg.notices.map(notice => {
        const item = document.createElement("li");
        item.textContent = notice;
        return item;
      }));
    }
  });
})();
