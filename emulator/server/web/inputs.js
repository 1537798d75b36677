// The input devices of the page (korvane-panel serve --input): each
// device's name, kind and path, its state and the last control it moved.
// Hidden without --input.
"use strict";

(() => {
  const box = document.getElementById("inputs");
  const list = document.getElementById("input-list");
  const states = {open: "open", waiting: "waiting", failed: "cannot open"};

  page.hooks.stateShown.push(state => {
    const devices = state.inputs || [];
    box.hidden = devices.length === 0;
    const shown = devices.map(d => `${d.name}|${d.state}|${d.text}|${d.lastControl}`).join("\n");
    if (list.dataset.shown === shown)
      return;
    list.dataset.shown = shown;
    list.replaceChildren(...devices.map(device => {
      const item = document.createElement("li");
      item.dataset.state = device.state;
      const title = document.createElement("div");
      const name = document.createElement("strong");
      name.textContent = device.name;
      const badge = document.createElement("span");
      badge.className = "input-state";
      badge.textContent = states[device.state] || device.state;
      title.append(name, ` ${device.kind} `, badge);
      const where = document.createElement("div");
      where.className = "input-where";
      where.textContent = device.where;
      const text = document.createElement("div");
      text.className = "input-text";
      text.textContent = device.text;
      const last = document.createElement("div");
      last.className = "input-last";
      last.textContent = device.lastControl ? `last: ${device.lastControl}` : "no control moved yet";
      item.append(title, where, text, last);
      return item;
    }));
  });
})();
