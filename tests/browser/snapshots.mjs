// A remote user browses a site's stored snapshots in the system's Chromium against the real
// engine: live, previous and next (also the one fetched ahead), the day steps, a search through
// the page's pickers, thumbs mode and back, live again, automatic refresh off, and the plain
// search field of a browser without scripts. Site 1 has snapshots at known times on the three
// days before today, so every step has one right answer; after each step the page's position
// and status are checked, and the picture shown and the one the download link gives are
// compared byte for byte with the file on disk. Then Reload and Back after steps, a swipe on a
// phone, and the browser's cache on a second view. Every step is kept as a screenshot, at
// desktop and phone size. Exits non-zero on the first failure.
//   node tests/browser/snapshots.mjs --engine build/sentrovel --monitor-sim build/monitor-sim \
//        --artifacts build/test-artifacts/browser/snapshots
import { readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import assert from "node:assert/strict";
import { chromiumOptions, runWalk, shot, startWalk } from "./harness.mjs";
import { signedIn, startInstallation, takeDrawnPicturesAsLive } from "./installation.mjs";

const { options, sandbox, artifacts, children, chromium } = startWalk("snapshots");
// Screenshots of an earlier run would pass for this run's steps.
for (const name of readdirSync(artifacts)) if (/^\d\d-.*\.png$/.test(name)) rmSync(path.join(artifacts, name));
let browser;

// Every process of the walk keeps time in UTC, so the day arithmetic here is theirs too.
const childEnv = { TZ: "UTC" };
const desktop = { width: 1280, height: 900 };

// yyyymmdd of the day `offset` days from today.
function day(offset) {
  const date = new Date(Date.now() + offset * 86400000);
  return date.toISOString().slice(0, 10).replaceAll("-", "");
}
const dmy = (yyyymmdd) => `${yyyymmdd.slice(6, 8)}/${yyyymmdd.slice(4, 6)}/${yyyymmdd.slice(0, 4)}`;
const isoDate = (yyyymmdd) => `${yyyymmdd.slice(0, 4)}-${yyyymmdd.slice(4, 6)}-${yyyymmdd.slice(6, 8)}`;

// Site 1: three days of history, four hours apart; site 2 has a later one that site 1's steps
// must never reach.
const [d3, d2, d1] = [day(-3), day(-2), day(-1)];
const fills = [
  { site: 1, newest: `${d3}_160000`, count: 3 }, // 08:00, 12:00, 16:00
  { site: 1, newest: `${d2}_130000`, count: 2 }, // 09:00, 13:00
  { site: 1, newest: `${d1}_180000`, count: 3 }, // 10:00, 14:00, 18:00
  { site: 2, newest: `${d1}_200000`, count: 1 },
];

async function startEngineAndSites() {
  const installation = await startInstallation(children, {
    engine: options.engine, monitorSim: options["monitor-sim"], sandbox, fills, env: childEnv,
  });
  const site1 = readdirSync(installation.folders.snaps).filter((name) => name.startsWith("snapshot_1_")).sort();
  assert.deepEqual(site1, [`${d3}_080000`, `${d3}_120000`, `${d3}_160000`, `${d2}_090000`, `${d2}_130000`,
    `${d1}_100000`, `${d1}_140000`, `${d1}_180000`].map((stamp) => `snapshot_1_${stamp}.jpg`), "the history as planned");
  return installation;
}

const live = { now: "now", thu: "thu" };
const texts = {
  lastTaken: "Last snapshot", history: "History", found: "Search successful", searchError: "Error when searching",
  later: "No picture at the time searched: the next one after it is shown",
  oldest: "No picture that early: the oldest one is shown",
  thumbs: "Small pictures: less to load", snaps: "Full-size pictures", scriptsOff: "Automatic refresh off",
};

// The file the page's picture must come from: the live picture, or a stored snapshot
// (its thumbnail in thumbs mode).
function expectedFile(folders, current, thumbs) {
  const name = `snapshot_1_${current}.jpg`;
  if (current === live.now || current === live.thu) return path.join(folders.web, name);
  return thumbs ? path.join(folders.snaps, "Thumb", name) : path.join(folders.snaps, name);
}

// Runs an action that takes a step, or loads a new site page, and waits until the step is over:
// the page has shown its new position and has no step under way.
async function settles(page, action) {
  const before = await page.evaluate(() => {
    window.svvOldPage = true;
    return window.svv_site ? window.svv_site.settled : 0;
  });
  await action();
  await page.waitForFunction((before) => document.readyState === "complete" && window.svv_site &&
    !window.svv_site.stepping && (!window.svvOldPage || window.svv_site.settled > before), before);
}

// A page without scripts: the action loads a new page.
async function loadsPage(page, action) {
  const loaded = page.waitForEvent("load");
  await action();
  await loaded;
}

// Nothing of the page spills past its edge (the shortcut hints shown on a wide screen widen the
// buttons) and it never scrolls sideways; a strip that scrolls in its own box (the neighbouring
// pictures) holds what it scrolls to.
async function fitsWidth(page, what) {
  const spilling = await page.locator("#main").evaluate((main) => {
    const edge = main.getBoundingClientRect().right + 0.5;
    const scrolledWithin = (e) => {
      for (let box = e.parentElement; box && box !== main; box = box.parentElement)
        if (getComputedStyle(box).overflowX !== "visible") return true;
      return false;
    };
    return [...main.querySelectorAll("*")].filter((e) => e.offsetParent && e.getBoundingClientRect().right > edge && !scrolledWithin(e))
      .map((e) => e.id || e.className.baseVal || e.className);
  });
  assert.deepEqual(spilling, [], what + "controls within the page");
  const sideways = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(sideways <= 0, `${what}the page scrolls sideways by ${sideways}px`);
}

// The bytes of the picture the page shows, as the page has them.
async function shownBytes(page) {
  await page.waitForFunction(() => document.getElementById("snap").complete);
  const bytes = await page.locator("#snap").evaluate(async (image) =>
    [...new Uint8Array(await (await fetch(image.src)).arrayBuffer())]);
  return Buffer.from(bytes);
}

async function check(page, folders, shotName, { current, status, thumbs = false, scripts = true }) {
  await shot(page, artifacts, shotName);
  const what = `${shotName}: `;
  assert.equal(await page.locator("#main").getAttribute("data-current"), current, what + "position");
  assert.equal(await page.locator("#status").textContent(), status, what + "status");
  await fitsWidth(page, what);
  const isLive = current === live.now || current === live.thu;
  const refreshing = isLive && scripts && (await page.locator("#options").getAttribute("data-toggle")) === "disablescripts";
  // A live picture is called live once the engine has told its age.
  if (refreshing) await page.locator("#live").waitFor({ state: "visible" });
  assert.equal(await page.locator("#live").isVisible(), refreshing, what + "called live");
  assert.equal(await page.locator("#stamp").isVisible(), !isLive, what + "time stamp shown");

  const picture = page.locator("#snap");
  const file = readFileSync(expectedFile(folders, current, thumbs));
  assert.equal(await picture.getAttribute("width"), thumbs ? "320" : "640", what + "picture width");
  assert.equal(await picture.evaluate((image) => image.complete && image.naturalWidth), thumbs ? 320 : 640,
    what + "picture drawn at its size");
  assert.ok((await shownBytes(page)).equals(file), `${what}the picture shown is ${expectedFile(folders, current, thumbs)}`);
  // The download link of a stored snapshot names it, and gives its bytes.
  if (!isLive) {
    const href = await page.locator("#download").getAttribute("href");
    assert.equal(href, `snapshot_1_${current}.jpg`, what + "download link");
    const reply = await page.request.get(new URL(href, page.url()).href);
    assert.ok((await reply.body()).equals(file), what + "the download link's bytes");
  }
}

async function walk(page, folders, port) {
  // The steps the engine was asked for: the search must send the pickers' text.
  const asked = [];
  page.on("request", (request) => asked.push(Object.assign(new URL(request.url()), { method: request.method() })));
  const steps = [
    ["open site 1", () => page.goto(`http://127.0.0.1:${port}/site.html?index=1`), { current: "now", status: texts.lastTaken }],
    ["previous from live", () => page.click("#go-prev"), { current: `${d1}_180000`, status: texts.history }],
    ["previous", () => page.click("#go-prev"), { current: `${d1}_140000`, status: texts.history }],
    // Four hours on, again: the page fetched this one ahead and shows it once the engine names it.
    ["previous fetched ahead", async () => {
      await page.waitForFunction(() => window.svv_site.ahead && window.svv_site.ahead.url);
      await page.click("#go-prev");
    }, { current: `${d1}_100000`, status: texts.history }],
    ["next", () => page.click("#go-next"), { current: `${d1}_140000`, status: texts.history }],
    // The day before has nothing at 14:00 or later: its last snapshot.
    ["previous day", () => page.click("#go-prevday"), { current: `${d2}_130000`, status: texts.history }],
    // The next day's last snapshot up to 13:00.
    ["next day", () => page.click("#go-nextday"), { current: `${d1}_100000`, status: texts.history }],
  ];
  const run = async (index, [name, action, expected]) => {
    await settles(page, action);
    await check(page, folders, `${String(index).padStart(2, "0")}-${name.replaceAll(" ", "-")}`, expected);
  };
  let index = 1;
  for (const step of steps) await run(index++, step);
  // Two steps back took their pictures through the engine's picture route; the third only its head.
  const stepsBack = (route, method) => asked.filter((url) => url.pathname === route && url.method === method &&
    url.searchParams.get("command") === "prevsnap");
  assert.equal(stepsBack("/snap.jpg", "GET").length, 2);
  assert.equal(stepsBack("/snap.jpg", "HEAD").length, 1);
  assert.equal(asked.filter((url) => url.pathname === "/site.html").length, 1, "no page after the first");
  assert.ok(asked.some((url) => url.pathname === `/snapshot_1_${d1}_100000.jpg`), "the picture four hours on was fetched ahead");

  // With scripts on the page offers time and date pickers, which fill the text the engine reads.
  assert.equal(await page.locator("body").getAttribute("onload"), "svf_setup()");
  assert.ok(await page.locator("#pick-time").isVisible(), "time picker shown");
  assert.ok(!(await page.locator("#datetime").isVisible()), "text field replaced by the pickers");
  await page.fill("#pick-time", "11:30");
  await page.fill("#pick-date", isoDate(d3));
  // No picture at 11:30: the search says it shows the next one.
  await run(index++, ["search by the pickers", () => page.click("#search button[type=submit]"),
    { current: `${d3}_120000`, status: texts.later }]);
  assert.ok(asked.some((url) => url.pathname === "/snap.jpg" && url.searchParams.get("datetime") === `11:30 ${dmy(d3)}`),
    "the text the pickers made");

  const afterSearch = [
    ["thumbs mode", () => page.click("#go-mode"), { current: `${d3}_120000`, status: texts.thumbs, thumbs: true }],
    ["previous in thumbs mode", () => page.click("#go-prev"), { current: `${d3}_080000`, status: texts.history, thumbs: true }],
    ["snaps mode", () => page.click("#go-mode"), { current: `${d3}_080000`, status: texts.snaps }],
    // A step back from the oldest brings it again, and the button then says so and takes no step.
    ["previous at the oldest", () => page.click("#go-prev"), { current: `${d3}_080000`, status: texts.history }],
  ];
  for (const step of afterSearch) await run(index++, step);
  const end = async (id) => [await page.locator(`#${id} .step-label`).innerText(), await page.getAttribute(`#${id}`, "aria-disabled")];
  assert.deepEqual(await end("go-prev"), ["Oldest picture", "true"], "the oldest picture's button");
  const stepsBefore = asked.filter((url) => url.pathname === "/snap.jpg").length;
  await page.keyboard.press("ArrowLeft");
  await page.click("#go-prev", { force: true }); // a disabled button, clicked all the same
  // A step starts at once when taken: none is under way.
  assert.equal(await page.evaluate(() => window.svv_site.stepping), false, "no step past the oldest");
  assert.equal(asked.filter((url) => url.pathname === "/snap.jpg").length, stepsBefore, "no step past the oldest asked for");
  const towardsLive = [
    // The shortcut takes the Next button's step.
    ["next by the keyboard", () => page.keyboard.press("ArrowRight"), { current: `${d3}_120000`, status: texts.history }],
    ["back to live", () => page.click("#go-now"), { current: "now", status: texts.lastTaken }],
  ];
  for (const step of towardsLive) await run(index++, step);
  assert.deepEqual(await end("go-prev"), ["Previous", null], "away from the oldest, Previous again");
  assert.deepEqual(await end("go-next"), ["Newest picture", "true"], "the live picture is the newest");
  // The same page on a tablet and on a phone.
  for (const [name, width, height] of [["tablet", 820, 1180], ["phone", 390, 844]]) {
    await page.setViewportSize({ width, height });
    await shot(page, artifacts, `${String(index - 1).padStart(2, "0")}-back-to-live-${name}`);
    await fitsWidth(page, `${name}: `);
  }
  await page.setViewportSize(desktop);

  // Automatic refresh off: no set-up script, and the live picture is not called live.
  assert.equal(await page.locator("#options").getAttribute("data-toggle"), "disablescripts");
  await run(index++, ["automatic refresh off", () => page.getByRole("switch", { name: "Automatic refresh" }).click(),
    { current: "now", status: texts.scriptsOff }]);
  assert.equal(await page.locator("body").getAttribute("onload"), null, "no set-up script");
  assert.equal(await page.locator("#options").getAttribute("data-toggle"), "enablescripts");
  await page.waitForFunction(() => /^automatic refresh is off/.test(document.getElementById("note").textContent));
  return index;
}

// A browser without scripts: the plain search field, and every step a page of its own.
async function plainWalk(context, folders, port, index) {
  const page = await context.newPage();
  await loadsPage(page, () => page.goto(`http://127.0.0.1:${port}/site.html?index=1`));
  assert.ok(await page.locator("#datetime").isVisible(), "the plain search field");
  const search = (text) => async () => {
    await page.fill("#datetime", text);
    await page.press("#datetime", "Enter");
  };
  const plainSearches = [
    // The snapshot at exactly 09:00 is the one found.
    ["search with a date", search(`09:00 ${dmy(d2)}`), { current: `${d2}_090000`, status: texts.found }],
    // A time alone searches on the day of the position; nothing after 15:00 that day, so the next day's first.
    ["search with a time", search("15:00"), { current: `${d1}_100000`, status: texts.later }],
    ["search with an invalid time", search("25:00"), { current: `${d1}_100000`, status: texts.searchError }],
  ];
  for (const [name, action, expected] of plainSearches) {
    await loadsPage(page, action);
    await check(page, folders, `${String(index++).padStart(2, "0")}-no-scripts-${name.replaceAll(" ", "-")}`,
      { ...expected, scripts: false });
  }
  // A second tab of the session moves the session's place; each tab's links still start from the
  // picture that tab shows, also without scripts.
  const second = await context.newPage();
  await loadsPage(second, () => second.goto(`http://127.0.0.1:${port}/site.html?index=1`));
  await loadsPage(second, () => second.click("#go-prev"));
  assert.equal(await second.locator("#main").getAttribute("data-current"), `${d1}_180000`, "the second tab stepped");
  await loadsPage(page, () => page.click("#go-next"));
  assert.equal(await page.locator("#main").getAttribute("data-current"), `${d1}_140000`, "the first tab's next, from its own picture");
  await loadsPage(page, () => page.click("#go-mode"));
  assert.equal(await page.locator("#main").getAttribute("data-current"), `${d1}_140000`, "the mode switched at its own picture");
  await loadsPage(page, () => page.click("#go-mode"));
  await second.close();
  await page.close();
}

// Reload after a step shows the same picture; Back goes through the pictures of the steps, then
// leaves the site page.
async function reloadAndBack(context, folders, port) {
  const page = await context.newPage();
  const base = `http://127.0.0.1:${port}`;
  await page.goto(`${base}/index.html`);
  await settles(page, () => page.goto(`${base}/site.html?index=1`));
  for (let i = 0; i < 3; i++) await settles(page, () => page.click("#go-prev"));
  const current = await page.locator("#main").getAttribute("data-current");
  assert.equal(current, `${d1}_100000`);
  await settles(page, () => page.reload());
  assert.equal(await page.locator("#main").getAttribute("data-current"), current, "Reload shows the same position");
  assert.equal(await page.locator("#status").textContent(), texts.history, "and the status of the step that brought it");
  assert.ok((await shownBytes(page)).equals(readFileSync(expectedFile(folders, current, false))), "and the same picture");
  for (const before of [`${d1}_140000`, `${d1}_180000`, "now"]) {
    await settles(page, () => page.goBack());
    assert.equal(await page.locator("#main").getAttribute("data-current"), before, "Back: the picture before");
  }
  await page.goBack();
  await page.waitForURL(/\/index\.html$/);
  await page.close();
}

// The site tabs of a stored picture search the same minute on the other site.
async function sameMoment(context, folders, port) {
  const page = await context.newPage();
  await settles(page, () => page.goto(`http://127.0.0.1:${port}/site.html?index=1&command=search&datetime=09:30%20${dmy(d1)}`));
  assert.equal(await page.locator("#main").getAttribute("data-current"), `${d1}_100000`);
  await settles(page, () => page.click(".site-2 a"));
  // Site 2's first snapshot after 10:00 that day.
  assert.equal(await page.locator("#main").getAttribute("data-site"), "2");
  assert.equal(await page.locator("#main").getAttribute("data-current"), `${d1}_200000`);
  assert.equal(await page.locator("#status").textContent(), texts.oldest, "site 2 has nothing that early");
  await page.close();
}

// On a phone: the picture first and edge to edge, the steps under it, and a swipe steps.
async function swipeOnPhone(browser, folders, port) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, ...signedIn });
  context.setDefaultTimeout(15000);
  const page = await context.newPage();
  await settles(page, () => page.goto(`http://127.0.0.1:${port}/site.html?index=1`));
  await settles(page, () => page.tap("#go-prev"));
  const box = await page.locator("#snap").boundingBox();
  assert.equal(Math.round(box.width), 390, "the picture fills the width");
  assert.ok(box.y < 130, `the picture comes first, ${box.y}px down`);
  const steps = await page.locator(".steps").boundingBox();
  assert.ok(steps.y + steps.height <= 844, "the steps are in reach under it");
  const cdp = await context.newCDPSession(page);
  const y = box.y + box.height / 2;
  const touch = (type, x) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : [{ x, y }] });
  // A swipe from left to right brings the previous picture, like turning back a page.
  await settles(page, async () => {
    await touch("touchStart", box.x + box.width * 0.2);
    for (const f of [0.35, 0.5, 0.65, 0.8]) await touch("touchMove", box.x + box.width * f);
    await touch("touchEnd");
  });
  assert.equal(await page.locator("#main").getAttribute("data-current"), `${d1}_140000`);
  await check(page, folders, "phone-swiped-back", { current: `${d1}_140000`, status: texts.history });
  await context.close();
}

// A second view of a page asks for the style sheet and the icons again only to hear they are unchanged.
async function secondView(browser, port) {
  const context = await browser.newContext(signedIn);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  const replies = [];
  cdp.on("Network.responseReceived", ({ response }) => replies.push([new URL(response.url).pathname, response.status]));
  await cdp.send("Network.enable");
  await page.goto(`http://127.0.0.1:${port}/video.html?index=1`);
  await page.waitForLoadState("networkidle");
  replies.length = 0;
  await page.goto(`http://127.0.0.1:${port}/index.html`);
  await page.waitForLoadState("networkidle");
  const shared = replies.filter(([file]) => ["/sentrovel.css", "/sentrovel-icons.svg", "/sentrovel.js"].includes(file));
  assert.deepEqual(shared.sort(), [["/sentrovel-icons.svg", 304], ["/sentrovel.css", 304], ["/sentrovel.js", 304]]);
  await context.close();
}

// The display mode is the session's: a tab left in thumbs mode keeps refreshing its live thumbnail
// after another tab of the session has chosen full-size pictures.
async function thumbsTabBesideAFullSizeTab(context, folders, port) {
  const thumbs = await context.newPage();
  const errors = [];
  thumbs.on("pageerror", (error) => errors.push(error.message));
  // Automatic refresh back on (the walk left it off), thumbs mode, and the live picture.
  await thumbs.goto(`http://127.0.0.1:${port}/site.html?index=1&command=enablescripts`);
  await settles(thumbs, () => thumbs.goto(`http://127.0.0.1:${port}/site.html?index=1&command=modethumbs`));
  if ((await thumbs.locator("#main").getAttribute("data-current")) !== live.thu) await settles(thumbs, () => thumbs.click("#go-now"));
  assert.equal(await thumbs.locator("#main").getAttribute("data-current"), live.thu);
  assert.equal(await thumbs.locator("#options").getAttribute("data-toggle"), "disablescripts", "refreshing");
  const full = await context.newPage();
  await full.goto(`http://127.0.0.1:${port}/site.html?index=1&command=modesnaps`);
  assert.equal(await full.locator("#main").getAttribute("data-current"), live.now);
  // A new live thumbnail, which the thumbs tab's next refresh must show.
  const fresh = readFileSync(path.join(folders.snaps, "Thumb", `snapshot_1_${d3}_080000.jpg`));
  const liveThumb = path.join(folders.web, "snapshot_1_thu.jpg");
  writeFileSync(liveThumb + ".new", fresh);
  renameSync(liveThumb + ".new", liveThumb);
  await thumbs.bringToFront();
  const deadline = Date.now() + 30000;
  while (!(await shownBytes(thumbs)).equals(fresh)) {
    assert.ok(Date.now() < deadline, "the thumbs tab shows the new live thumbnail");
    await thumbs.waitForTimeout(200);
  }
  assert.equal(await thumbs.locator("#live").isVisible(), true, "and calls it live");
  assert.deepEqual(errors, [], "no script errors on the thumbs tab");
  await thumbs.close();
  await full.close();
}

async function walkAll() {
  const { port, folders } = await startEngineAndSites();
  browser = await chromium.launch(chromiumOptions);
  const context = await browser.newContext({ viewport: desktop, ...signedIn });
  context.setDefaultTimeout(15000);
  await takeDrawnPicturesAsLive(context);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  const index = await walk(page, folders, port);
  const plain = await browser.newContext({ viewport: desktop, javaScriptEnabled: false, ...signedIn });
  plain.setDefaultTimeout(15000);
  await plainWalk(plain, folders, port, index);
  await reloadAndBack(context, folders, port);
  await sameMoment(context, folders, port);
  await swipeOnPhone(browser, folders, port);
  await secondView(browser, port);
  await thumbsTabBesideAFullSizeTab(context, folders, port);
  assert.deepEqual(errors, [], "no script errors on the pages");
}

const started = Date.now();
await runWalk(async () => {
  await walkAll();
  return `snapshot walk passed in ${Date.now() - started} ms; screenshots in ${artifacts}`;
}, { browser: () => browser, children, sandbox });
