// The site page's own place, in the system's Chromium against the real engine, on a laptop
// (1366×768) and a phone (390×844): the address names the picture shown, so Back and Forward return
// to the same pictures, Reload keeps it, two tabs of one session step independently and a copied
// link opens the same moment; the calendar marks exactly the days holding pictures, and a day, an
// hour or a neighbour's thumbnail goes there in one step; the steps, the status and the picture's
// actions fit a laptop's screen, and the index fills its width. Site 1 has pictures on three days
// of a month two months back, so every answer is known. Exits non-zero on the first failure.
//   node tests/browser/place.mjs --engine build/sentrovel --monitor-sim build/monitor-sim \
//        --artifacts build/test-artifacts/browser/place
import { readFileSync } from "node:fs";
import path from "node:path";
import assert from "node:assert/strict";
import { chromiumOptions, runWalk, shot, startWalk } from "./harness.mjs";
import { signedIn, startInstallation, takeDrawnPicturesAsLive } from "./installation.mjs";

const { options, sandbox, artifacts, children, chromium } = startWalk("place");
let browser;

const laptop = { viewport: { width: 1366, height: 768 } };
const phone = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true };

// The month two months back, "yyyymm", in UTC like every process of the walk.
const then = new Date();
then.setUTCDate(1);
then.setUTCMonth(then.getUTCMonth() - 2);
const month = then.toISOString().slice(0, 7).replace("-", "");
const [a, b, c] = [`${month}03`, `${month}05`, `${month}17`];
const fills = [
  { site: 1, newest: `${a}_160000`, count: 3 }, // 08:00, 12:00, 16:00
  { site: 1, newest: `${b}_130000`, count: 2 }, // 09:00, 13:00
  { site: 1, newest: `${c}_180000`, count: 3 }, // 10:00, 14:00, 18:00
];

// Runs an action that takes a step or loads a page, and waits until the page shows its new place.
async function settles(page, action) {
  const before = await page.evaluate(() => {
    window.svvOldPage = true;
    return window.svv_site ? window.svv_site.settled : 0;
  }).catch(() => 0);
  await action();
  await page.waitForFunction((before) => document.readyState === "complete" && window.svv_site &&
    !window.svv_site.stepping && !window.svv_site.queue.length && (!window.svvOldPage || window.svv_site.settled > before), before);
}

const current = (page) => page.locator("#main").getAttribute("data-current");

// The page shows `stamp`: its position, its address, and the very bytes of that picture.
async function shows(page, folders, stamp, what) {
  assert.equal(await current(page), stamp, `${what}: position`);
  assert.equal(new URL(page.url()).searchParams.get("at"), stamp, `${what}: the address names it`);
  await page.waitForFunction(() => document.getElementById("snap").complete);
  const bytes = await page.locator("#snap").evaluate(async (image) => [...new Uint8Array(await (await fetch(image.src)).arrayBuffer())]);
  assert.ok(Buffer.from(bytes).equals(readFileSync(path.join(folders.snaps, `snapshot_1_${stamp}.jpg`))), `${what}: the picture of ${stamp}`);
}

async function newPage(context, errors) {
  const page = await context.newPage();
  page.on("pageerror", (error) => errors.push(error.message));
  return page;
}

// The calendar's days that hold pictures, the day shown, and the hours that hold some.
async function glance(page, drawn = true) {
  if (drawn) await page.waitForFunction(() => document.querySelector("#calendar button.day") && document.querySelector("#hours button"));
  return page.evaluate(() => ({
    days: [...document.querySelectorAll("#calendar button.day")].map((day) => day.dataset.day),
    marked: [...document.querySelectorAll("#calendar .day")].filter((day) => day.tagName !== "BUTTON").length,
    shown: document.querySelector("#calendar [aria-current=date]")?.dataset.day,
    hours: [...document.querySelectorAll("#hours button")].map((hour) => hour.getAttribute("aria-label")),
    nearby: [...document.querySelectorAll("#nearby .near")].map((near) => ({ at: near.dataset.at, thumb: !!near.querySelector("img") })),
  }));
}

// Back and Forward return to the pictures of the steps; Reload keeps the picture.
async function history(page, folders, base, name) {
  await settles(page, () => page.goto(`${base}/site.html?index=1&at=${b}_130000`));
  await shows(page, folders, `${b}_130000`, `${name}: the link`);
  await settles(page, () => page.click("#go-prev"));
  await shows(page, folders, `${b}_090000`, `${name}: a step back`);
  await settles(page, () => page.click("#go-prev"));
  await shows(page, folders, `${a}_160000`, `${name}: another`);
  await settles(page, () => page.goBack());
  await shows(page, folders, `${b}_090000`, `${name}: Back`);
  await settles(page, () => page.goBack());
  await shows(page, folders, `${b}_130000`, `${name}: Back again`);
  await settles(page, () => page.goForward());
  await shows(page, folders, `${b}_090000`, `${name}: Forward`);
  await settles(page, () => page.reload());
  await shows(page, folders, `${b}_090000`, `${name}: Reload`);
  await shot(page, artifacts, `${name}-after-reload`);
}

// Two tabs of one session: each steps from its own picture.
async function twoTabs(context, folders, base, errors) {
  const first = await newPage(context, errors), second = await newPage(context, errors);
  for (const tab of [first, second]) await settles(tab, () => tab.goto(`${base}/site.html?index=1&at=${c}_140000`));
  await settles(second, () => second.click("#go-prev"));
  await settles(second, () => second.click("#go-prev"));
  await shows(second, folders, `${b}_130000`, "the second tab, two steps back");
  await settles(first, () => first.click("#go-prev"));
  await shows(first, folders, `${c}_100000`, "the first tab, a step back from its own picture");
  await settles(second, () => second.click("#go-next"));
  await shows(second, folders, `${c}_100000`, "the second tab, a step forward from its own");
  await settles(first, () => first.click("#go-next"));
  await shows(first, folders, `${c}_140000`, "the first tab, forward again");
  // Its address, copied into another tab, and into another session of the same viewer.
  const link = first.url();
  const copy = await newPage(context, errors);
  await settles(copy, () => copy.goto(link));
  await shows(copy, folders, `${c}_140000`, "the copied link");
  const elsewhere = await browser.newContext({ ...laptop, ...signedIn });
  const other = await newPage(elsewhere, errors);
  await settles(other, () => other.goto(link));
  await shows(other, folders, `${c}_140000`, "the copied link in another session");
  await elsewhere.close();
  for (const tab of [first, second, copy]) await tab.close();
}

// The calendar marks exactly the days holding pictures; a day, an hour and a thumbnail go there.
async function calendar(page, folders, base) {
  await settles(page, () => page.goto(`${base}/site.html?index=1&at=${b}_090000`));
  let seen = await glance(page);
  assert.deepEqual(seen.days, [a, b, c], "the days with pictures, and only those, are marked");
  assert.equal(seen.days.length + seen.marked, new Date(Date.UTC(+month.slice(0, 4), +month.slice(4), 0)).getUTCDate(), "every day of the month shown");
  assert.equal(seen.shown, b, "the day shown");
  assert.deepEqual(seen.hours, ["09:00, 1", "13:00, 1"], "the day's hours that hold pictures");
  assert.deepEqual(seen.nearby.map((near) => near.at), [`${a}_080000`, `${a}_120000`, `${a}_160000`, `${b}_090000`,
    `${b}_130000`, `${c}_100000`, `${c}_140000`, `${c}_180000`], "the neighbours");
  assert.ok(seen.nearby.every((near) => near.thumb), "each with its thumbnail");
  // The strip scrolls in its own box; the page never sideways.
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth - innerWidth), 0, "no sideways scrolling");
  await shot(page, artifacts, "calendar-laptop");

  // Each redrawn for the picture shown.
  const drawnFor = (stamp) => page.waitForFunction((stamp) =>
    document.querySelector("#calendar [aria-current=date]")?.dataset.day === stamp.slice(0, 8) &&
    document.querySelector("#nearby [aria-current=true]")?.dataset.at === stamp, stamp);
  await settles(page, () => page.click(`#calendar button[data-day="${a}"]`));
  await shows(page, folders, `${a}_080000`, "a day chosen: its first picture");
  await drawnFor(`${a}_080000`);
  assert.deepEqual((await glance(page)).hours, ["08:00, 1", "12:00, 1", "16:00, 1"], "that day's hours");
  await settles(page, () => page.click("#hours button[aria-label^='12:00']"));
  await shows(page, folders, `${a}_120000`, "an hour chosen: its first picture");
  await drawnFor(`${a}_120000`);
  await settles(page, () => page.click(`#nearby .near[data-at="${c}_100000"]`));
  await shows(page, folders, `${c}_100000`, "a neighbour chosen");
  await drawnFor(`${c}_100000`);
  // Turning the calendar's month changes what it shows, not the picture.
  await page.click("#month-next");
  assert.deepEqual((await glance(page, false)).days, [], "no pictures the month after");
  assert.equal(await current(page), `${c}_100000`);
}

// At 1366×768 the steps, the status and the picture's actions are on the screen without scrolling;
// the index's tiles fill its width.
async function fitsLaptop(page, base, scheme) {
  await page.emulateMedia({ colorScheme: scheme });
  for (const address of [`${base}/site.html?index=1&at=${b}_090000`, `${base}/site.html?index=1`]) {
    await settles(page, () => page.goto(address));
    const outside = await page.evaluate(() => ["go-prevday", "go-prev", "go-now", "go-next", "go-nextday", "status-line", "download", "fullscreen", "snap", "stamp"]
      .map((id) => document.getElementById(id))
      .filter((control) => control.offsetParent && control.getBoundingClientRect().bottom > window.innerHeight)
      .map((control) => control.id));
    assert.deepEqual(outside, [], `${address}: every control and the status on the first screen`);
    assert.equal(await page.evaluate(() => window.scrollY), 0);
    await shot(page, artifacts, `site-laptop-${address.includes("at=") ? "stored" : "live"}-${scheme}`);
  }
  await page.goto(`${base}/index.html`);
  const cards = await page.locator("#sites").boundingBox();
  assert.ok(cards.width >= 1366 * 0.9, `the index's tiles fill the width (${cards.width}px)`);
  const tiles = await page.locator(".card").evaluateAll((all) => all.map((card) => Math.round(card.getBoundingClientRect().width)));
  assert.ok(tiles.every((width) => width >= 300), `tiles ${tiles} wide`);
  await shot(page, artifacts, `index-laptop-${scheme}`);
}

async function run() {
  const installation = await startInstallation(children, {
    engine: options.engine, monitorSim: options["monitor-sim"], sandbox, fills, sites: 4,
    names: ["Front gate", "Loading bay", "Hall", "Roof"], env: { TZ: "UTC" },
  });
  const { folders, base } = installation;
  browser = await chromium.launch(chromiumOptions);
  const errors = [];
  for (const [name, device] of [["laptop", laptop], ["phone", phone]]) {
    const context = await browser.newContext({ ...device, ...signedIn });
    context.setDefaultTimeout(20000);
    await takeDrawnPicturesAsLive(context);
    const page = await newPage(context, errors);
    await history(page, folders, base, name);
    if (name === "laptop") {
      await twoTabs(context, folders, base, errors);
      await calendar(page, folders, base);
      // Dark, and the light theme a browser may prefer.
      for (const scheme of ["dark", "light"]) await fitsLaptop(page, base, scheme);
    } else {
      await calendar(page, folders, base);
    }
    await context.close();
  }
  assert.deepEqual(errors, [], "no script errors on the pages");
}

await runWalk(async () => {
  await run();
  return `place walk passed; screenshots in ${artifacts}`;
}, { browser: () => browser, children, sandbox });
