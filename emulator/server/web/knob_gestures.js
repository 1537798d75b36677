// What a finger or a mouse does on the cockpit page, as a small state
// machine with its timings named here (docs/cockpit.md states them):
//
//   tap (down and up within TapSlopPx, before LongPressMs)   a left click at its point
//       (its press and its release)
//   long press (held LongPressMs within TapSlopPx)           a right click at its point
//   drag around a spot that takes the wheel                  one wheel step for each
//       StepPx the pointer travels around the spot's centre, WheelUp clockwise and
//       WheelDown anticlockwise, sent at the point first pressed
//   flick (the drag left faster than FlickPxPerMs)            up to MaxFlickSteps more,
//       one for each StepPx the pointer would go on for FlickMs at that speed
//   mouse wheel                                              a wheel step at its point
//   right mouse button                                       a right click
//
// The page gives it the spot under a point (a box in CSS pixels, or null)
// and what to do with each gesture; it knows nothing of any gauge.
"use strict";

const KnobGestures = (() => {
  const TapSlopPx = 10;     // a finger wobbles this much on a tap
  const LongPressMs = 500;  // held this long, a press is a right click
  const StepPx = 24;        // travel around a knob for one wheel step
  const CentrePx = 12;      // nearer the centre than this, straight drags count:
                            // right and up are clockwise
  const FlickPxPerMs = 0.8; // leaving faster than this is a flick
  const FlickMs = 150;      // a flick goes on as if for this long
  const MaxFlickSteps = 12;
  const FlickWindowMs = 80; // the speed at the end is over this much of the drag

  // Travel around `centre` from `from` to `to`: the arc, positive clockwise
  // (on a screen, where y grows downwards), however far apart the two
  // points (a quick finger's moves come one a frame).
  function travel(centre, from, to) {
    const r0 = Math.hypot(from.x - centre.x, from.y - centre.y);
    const r1 = Math.hypot(to.x - centre.x, to.y - centre.y);
    if (Math.min(r0, r1) < CentrePx) {
      const dx = to.x - from.x, dy = to.y - from.y;
      return Math.abs(dx) >= Math.abs(dy) ? dx : -dy; // right or up: clockwise
    }
    let turn = Math.atan2(to.y - centre.y, to.x - centre.x) - Math.atan2(from.y - centre.y, from.x - centre.x);
    if (turn > Math.PI)
      turn -= 2 * Math.PI;
    else if (turn <= -Math.PI)
      turn += 2 * Math.PI;
    return turn * (r0 + r1) / 2;
  }

  // One pointer's gesture. `actions` are {click(point, kind), step(point, kind, n),
  // feedback(state, point, spot)}; `spotAt(point)` gives a spot's box or null.
  function attach(element, spotAt, actions) {
    let press = null; // {id, start, spot, travelled, steps, timer, samples, long, turning}

    function end() {
      if (press && press.timer)
        clearTimeout(press.timer);
      press = null;
    }

    element.addEventListener("pointerdown", event => {
      if (press)
        return; // one pointer at a time: a second finger is ignored
      const point = {x: event.offsetX, y: event.offsetY};
      if (event.pointerType === "mouse" && event.button === 2) {
        actions.click(point, "right");
        actions.feedback("press", point, null);
        return;
      }
      if (event.button !== 0)
        return;
      event.preventDefault();
      element.setPointerCapture(event.pointerId);
      const spot = spotAt(point);
      press = {id: event.pointerId, start: point, last: point, spot, travelled: 0, steps: 0,
               samples: [{t: event.timeStamp, v: 0}], long: false, turning: false, timer: null};
      press.timer = setTimeout(() => {
        if (!press || press.turning)
          return;
        press.long = true;
        actions.click(press.start, "right");
        actions.feedback("long", press.start, null);
      }, LongPressMs);
      actions.feedback("press", point, spot);
    });

    element.addEventListener("pointermove", event => {
      if (!press || event.pointerId !== press.id || press.long)
        return;
      const point = {x: event.offsetX, y: event.offsetY};
      if (!press.turning) {
        if (Math.hypot(point.x - press.start.x, point.y - press.start.y) < TapSlopPx)
          return;
        press.turning = true;
        clearTimeout(press.timer);
        press.timer = null;
        press.last = press.start; // the slop counts towards the first step
      }
      if (!press.spot)
        return; // a drag off any knob does nothing
      const centre = {x: press.spot.x + press.spot.width / 2, y: press.spot.y + press.spot.height / 2};
      const moved = travel(centre, press.last, point);
      press.last = point;
      press.travelled += moved;
      press.samples.push({t: event.timeStamp, v: moved});
      while (press.samples.length > 1 && event.timeStamp - press.samples[0].t > FlickWindowMs)
        press.samples.shift();
      const due = Math.trunc(press.travelled / StepPx) - press.steps;
      if (due !== 0) {
        press.steps += due;
        actions.step(press.start, due > 0 ? "WheelUp" : "WheelDown", Math.abs(due));
        actions.feedback("turn", point, press.spot);
      }
    });

    element.addEventListener("pointerup", event => {
      if (!press || event.pointerId !== press.id)
        return;
      const done = press;
      end();
      if (done.long)
        return;
      if (!done.turning) {
        // A click is a press and a release: a spring position (a
        // transponder's TST) springs back on the release.
        actions.click(done.start, "left");
        actions.click(done.start, "LeftRelease");
        actions.feedback("tap", done.start, done.spot);
        return;
      }
      if (!done.spot || done.samples.length < 2)
        return;
      const span = event.timeStamp - done.samples[0].t;
      const speed = span > 0 ? done.samples.slice(1).reduce((sum, s) => sum + s.v, 0) / span : 0;
      if (Math.abs(speed) >= FlickPxPerMs) {
        const more = Math.min(MaxFlickSteps, Math.round(Math.abs(speed) * FlickMs / StepPx));
        if (more > 0)
          actions.step(done.start, speed > 0 ? "WheelUp" : "WheelDown", more);
      }
      actions.feedback("release", done.start, done.spot);
    });

    element.addEventListener("pointercancel", end);
    element.addEventListener("contextmenu", event => event.preventDefault());
    element.addEventListener("wheel", event => {
      if (event.deltaY === 0)
        return;
      event.preventDefault();
      const point = {x: event.offsetX, y: event.offsetY};
      actions.step(point, event.deltaY < 0 ? "WheelUp" : "WheelDown", 1);
      actions.feedback("turn", point, spotAt(point));
    }, {passive: false});
  }

  return {attach, travel, TapSlopPx, LongPressMs, StepPx, CentrePx, FlickPxPerMs, FlickMs,
          MaxFlickSteps};
})();
