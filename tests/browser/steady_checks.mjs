// Layout mode through a fresh session: the page keeps the elements of a
// window that stays as it was, so that a box pressed before the session
// changed is still dragged after it (the browser test's workbench runs it).
import {waitFor} from "./harness.mjs";

async function post(base, path, body) {
  const response = await fetch(new URL(path, base), {method: "POST", body: JSON.stringify(body),
                                                      headers: {"Content-Type": "application/json"}});
  if (!response.ok)
    throw new Error(`${path}: ${response.status} ${await response.text()}`);
  return response.json();
}

const stateOf = async base => (await fetch(new URL("/api/state", base))).json();
const lineOf = async (base, window, key) =>
  (await (await fetch(new URL("/api/layout", base))).json()).gauges.find(g => g.window === window && g.key === key);

export const steadyChecks = [];

steadyChecks.push({name: "a gauge pressed before a fresh session is dragged after it; the window, its boxes and the list stay the same elements", async run({page, base}) {
  if ((await page.getAttribute("#edit", "aria-pressed")) !== "true")
    await page.click("#edit");
  const figure = page.locator('figure[data-window="Window00"]');
  const box = figure.locator('.gauge-box[data-key="gauge04"]');
  const item = page.locator('.outline-item[data-window="Window00"][data-key="gauge04"]');
  await waitFor("the DME outlined and listed", async () => (await box.count()) === 1 && (await item.count()) === 1);
  await figure.scrollIntoViewIfNeeded();
  for (const marked of [figure, box, item])
    await marked.evaluate(e => { e.dataset.mark = "kept"; });
  const start = await lineOf(base, "Window00", "gauge04");
  const at = await waitFor("the DME's box on the screen", () => box.boundingBox());
  const zoom = await page.evaluate(() => page.windows[0].zoom);
  await page.mouse.move(at.x + at.width / 2, at.y + at.height / 2);
  await page.mouse.down();
  await page.mouse.move(at.x + at.width / 2 + 10 * zoom, at.y + at.height / 2, {steps: 2});
  // A reset: the same windows in a fresh session, taken by the page mid-drag.
  const session = (await stateOf(base)).session;
  await post(base, "/api/run", {reset: true});
  const fresh = await waitFor("a fresh session", async () => {
    const now = (await stateOf(base)).session;
    return now !== session && now;
  });
  await waitFor("the page on the fresh session", async () => (await page.evaluate(() => page.session)) === fresh);
  await page.mouse.move(at.x + at.width / 2 + 40 * zoom, at.y + at.height / 2, {steps: 4});
  await page.mouse.up();
  const moved = await waitFor("the DME dragged right", async () => {
    const line = await lineOf(base, "Window00", "gauge04");
    return line.x > start.x && line;
  });
  const lost = [];
  for (const [what, marked] of [["window", figure], ["box", box], ["list item", item]])
    if ((await marked.getAttribute("data-mark")) !== "kept")
      lost.push(what);
  if (lost.length)
    throw new Error(`after the fresh session and the drag the ${lost.join(", ")} ${lost.length === 1 ? "is" : "are"} made anew`);
  await post(base, "/api/layout/undo", {});
  await waitFor("the drag undone", async () => (await lineOf(base, "Window00", "gauge04")).x === start.x);
  if (Math.abs(moved.y - start.y) > 6) // within reach of a snap
    throw new Error(`a drag to the right moved the DME from y ${start.y} to ${moved.y}`);
}});

steadyChecks.push({name: "a window of the screen view pressed before a fresh session is dragged after it", async run({page, base}) {
  if ((await page.getAttribute("#edit", "aria-pressed")) !== "true")
    await page.click("#edit");
  await page.click("#screen-toggle");
  try {
    // The last drawn, over the others.
    const windows = page.locator("#screen-stage .screen-window");
    await waitFor("the windows on the screen", async () => (await windows.count()) > 0);
    const name = await windows.last().getAttribute("data-window");
    const box = page.locator(`#screen-stage .screen-window[data-window="${name}"]`);
    const screenOf = async () => (await (await fetch(new URL("/api/layout", base))).json())
      .sections.find(s => s.name === name).screen;
    const before = JSON.stringify(await screenOf());
    const at = await waitFor(`${name}'s box`, () => box.boundingBox());
    await page.mouse.move(at.x + at.width / 2, at.y + at.height / 2);
    await page.mouse.down();
    await page.mouse.move(at.x + at.width / 2 + 10, at.y + at.height / 2 + 10, {steps: 2});
    // A reset: the page reads the layout again mid-drag.
    await page.evaluate(() => { layout.data.seen = true; });
    const session = (await stateOf(base)).session;
    await post(base, "/api/run", {reset: true});
    await waitFor("the layout read again on the fresh session", async () =>
      page.evaluate(session => page.session !== session && !layout.data.seen, session));
    await page.mouse.move(at.x + at.width / 2 + 40, at.y + at.height / 2 + 30, {steps: 4});
    await page.mouse.up();
    await waitFor(`${name} placed anew on the screen`, async () => JSON.stringify(await screenOf()) !== before);
    await post(base, "/api/layout/undo", {});
    await waitFor("the drag undone", async () => JSON.stringify(await screenOf()) === before);
  } finally {
    await page.click("#screen-toggle");
  }
}});
