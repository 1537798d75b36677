// The cockpit devices of the page (korvane-panel serve --listen): the
// pairing address, its code and QR code, and the devices paired, each with
// a button that forgets it. Hidden while the preview listens on loopback
// alone. Asked for every two seconds: a code is used or expires, a device
// pairs.
"use strict";

(() => {
  const box = document.getElementById("devices");
  const address = document.getElementById("pairing-address");
  const code = document.getElementById("pairing-code");
  const qr = document.getElementById("pairing-qr");
  const list = document.getElementById("device-list");
  let shownQr = "";

  function deviceRow(device) {
    const row = document.createElement("li");
    row.dataset.device = String(device.id);
    const name = document.createElement("span");
    name.className = "device-name";
    // No address until it is seen again after serve started.
    name.textContent = device.address ? `${device.name} (${device.address})` : device.name;
    name.title = device.name;
    const forget = document.createElement("button");
    forget.type = "button";
    forget.textContent = "Forget";
    forget.addEventListener("click", () => {
      api("/api/pairing/forget", {device: device.id})
        .then(refresh)
        .catch(error => toast(error.message));
    });
    row.append(name, " ", forget);
    return row;
  }

  async function refresh() {
    const response = await fetch("/api/pairing");
    if (!response.ok)
      return;
    const pairing = await response.json();
    box.hidden = !pairing.open;
    if (!pairing.open)
      return;
    address.textContent = address.href = pairing.address;
    code.textContent = pairing.code;
    // The SVG is the server's own drawing of the address, nothing a device sent.
    if (pairing.qr !== shownQr) {
      qr.innerHTML = pairing.qr || "";
      shownQr = pairing.qr;
    }
    list.replaceChildren(...pairing.devices.map(deviceRow));
    if (!pairing.devices.length) {
      const none = document.createElement("li");
      none.textContent = "No device is paired.";
      list.append(none);
    }
  }

  refresh().catch(() => {});
  setInterval(() => refresh().catch(() => {}), 2000);
})();
