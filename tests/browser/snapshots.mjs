// A remote user browses a site's stored snapshots in the system's Chromium against the real
// engine: live, previous and next, the day steps, a search through the page's pickers, thumbs
// mode and back, live again, then scripts off and the plain search field. Site 1 has
// snapshots at known times on the three days before today, so every step has one right
// answer; after each step the page's position and status are checked, and the picture the
// page names is fetched through the browser's session and compared byte for byte with the
// file on disk. Every step is kept as a screenshot. Exits non-zero on the first failure.
//   node tests/browser/snapshots.mjs --engine build/sentrovel --monitor-sim build/monitor-sim \
//        --artifacts build/test-artifacts/browser/snapshots
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { Children, chromiumOptions, freePort, portOpen, shot, until } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const { chromium } = createRequire(path.join(here, "package.json"))("playwright-core");

const { values: options } = parseArgs({
  options: {
    engine: { type: "string" },
    "monitor-sim": { type: "string" },
    artifacts: { type: "string", default: path.join(os.tmpdir(), "sentrovel-browser-artifacts", "snapshots") },
  },
});
for (const name of ["engine", "monitor-sim"]) assert.ok(options[name], `--${name} is required`);

const sandbox = mkdtempSync(path.join(os.tmpdir(), "sentrovel-snapshots-"));
const artifacts = path.resolve(options.artifacts);
mkdirSync(artifacts, { recursive: true });
// Screenshots of an earlier run would pass for this run's steps.
for (const name of readdirSync(artifacts)) if (/^\d\d-.*\.png$/.test(name)) rmSync(path.join(artifacts, name));
const children = new Children();
let browser;

// Every process of the walk keeps time in UTC, so the day arithmetic here is theirs too,
// and has a runtime folder of its own.
const runtime = path.join(sandbox, "runtime");
const childEnv = { TZ: "UTC", XDG_RUNTIME_DIR: runtime };
const desktop = { width: 1280, height: 900 };
const account = { username: "viewer", password: "pw-9f3k" };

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
  const port = await freePort();
  // Nothing listens there: the engine's central-server requests fail at once and stay on loopback.
  const noServer = await freePort();
  const data = path.join(sandbox, "xdg", "Morvena");
  const folders = { snaps: path.join(sandbox, "Snaps"), web: path.join(sandbox, "Web"), ini: path.join(sandbox, "Monitor") };
  for (const folder of [data, ...Object.values(folders)]) mkdirSync(folder, { recursive: true });
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  writeFileSync(
    path.join(data, "Installation.ini"),
    "[Installation]\nInstallationId=SNAPS-1\nCustomerId=C1\nCustomerKey=K1\n" +
      `WebUser=${account.username}\nWebPassword=${account.password}\nHostId=H1\n`,
  );
  writeFileSync(
    path.join(data, "Engine.ini"),
    `[General]\nLanguage=1033\nCaptureSnapsPath=${folders.snaps}/\nCaptureWebPath=${folders.web}/\n` +
      `MonitorIniPath=${folders.ini}/\n[HTTP]\nHTTPServerPort=${port}\nAuthMode=1\n` +
      `[IPCheck]\nIPCheckActive=0\nIPServer=http://127.0.0.1:${noServer}\n`,
  );

  // The live pictures come from the running stand-in, drawn once, so the bytes served can be
  // compared with the file. Its own stored snapshots go to a folder of their own: the engine's
  // holds only the known history.
  const sim = options["monitor-sim"];
  children.start("monitor-sim", sim, [
    "run", "--snaps", path.join(sandbox, "sim-snaps"), "--web", folders.web, "--monitor-ini", folders.ini,
    "--sites", "2", "--interval", "86400", "--live-interval", "86400", "--no-video",
    "--name", "1=Front gate", "--name", "2=Loading bay",
  ], childEnv);
  await until("the live pictures", async () =>
    readdirSync(folders.web).includes("snapshot_1_now.jpg") && readdirSync(folders.web).includes("snapshot_1_thu.jpg"));
  for (const fill of fills) {
    execFileSync(sim, ["fill", "--snaps", folders.snaps, "--site", String(fill.site), "--count", String(fill.count),
      "--every", "14400", "--newest", fill.newest, "--monitor-ini", folders.ini], {
      env: { ...process.env, ...childEnv, QT_QPA_PLATFORM: "offscreen" }, stdio: ["ignore", "ignore", "inherit"],
    });
  }
  const site1 = readdirSync(folders.snaps).filter((name) => name.startsWith("snapshot_1_")).sort();
  assert.deepEqual(site1, [`${d3}_080000`, `${d3}_120000`, `${d3}_160000`, `${d2}_090000`, `${d2}_130000`,
    `${d1}_100000`, `${d1}_140000`, `${d1}_180000`].map((stamp) => `snapshot_1_${stamp}.jpg`), "the history as planned");

  children.start("engine", options.engine, ["--headless"], {
    ...childEnv, XDG_DATA_HOME: path.join(sandbox, "xdg"),
  });
  await until("the engine's web server", () => portOpen(port));
  return { port, folders };
}

const live = { now: "now", thu: "thu" };
const texts = {
  lastTaken: "Last snapshot", history: "History", found: "Search succesful", searchError: "Error when searching",
  thumbs: "Thumb mode", snaps: "Snaps mode", scriptsOff: "Scripts Off",
};

// The file the page's picture must come from: the live picture, or a stored snapshot
// (its thumbnail in thumbs mode).
function expectedFile(folders, current, thumbs) {
  const name = `snapshot_1_${current}.jpg`;
  if (current === live.now || current === live.thu) return path.join(folders.web, name);
  return thumbs ? path.join(folders.snaps, "Thumb", name) : path.join(folders.snaps, name);
}

// Runs an action that loads a new site page and waits until that page and its picture are in.
async function loadsPage(page, action) {
  await page.evaluate(() => (window.svvOldPage = true));
  await action();
  await page.waitForFunction(() => !window.svvOldPage && document.readyState === "complete");
}

// Nothing of the viewer spills past its edge (the shortcut hints shown with scripts on widen the
// buttons) and the page never scrolls sideways.
async function fitsWidth(page, what) {
  const spilling = await page.locator(".viewer").evaluate((viewer) => {
    const edge = viewer.getBoundingClientRect().right + 0.5;
    return [...viewer.querySelectorAll("*")].filter((e) => e.getBoundingClientRect().right > edge)
      .map((e) => e.id || e.className.baseVal || e.className);
  });
  assert.deepEqual(spilling, [], what + "controls within the viewer");
  const sideways = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(sideways <= 0, `${what}the page scrolls sideways by ${sideways}px`);
}

async function check(page, folders, shotName, { current, status, thumbs = false }) {
  await shot(page, artifacts, shotName);
  const what = `${shotName}: `;
  assert.equal(await page.locator("#main").getAttribute("data-current"), current, what + "position");
  assert.equal(await page.locator(".status strong").innerText(), status, what + "status");
  await fitsWidth(page, what);
  const isLive = current === live.now || current === live.thu;
  assert.equal(await page.locator(".position .live").isVisible(), isLive, what + "live marker shown");
  assert.equal(await page.locator("#stamp").isVisible(), !isLive, what + "time stamp shown");

  const picture = page.locator("#snap");
  const source = (await picture.getAttribute("src")).replace(/\?.*/, ""); // live refreshes add a query
  assert.equal(source, `snapshot_1_${current}.jpg`, what + "picture named by the page");
  assert.equal(await picture.getAttribute("width"), thumbs ? "320" : "640", what + "picture width");
  const drawn = await picture.evaluate((image) => image.complete && image.naturalWidth);
  assert.equal(drawn, thumbs ? 320 : 640, what + "picture drawn at its size");
  const reply = await page.request.get(new URL(source, page.url()).href);
  assert.equal(reply.status(), 200, what + "picture reply");
  const served = await reply.body();
  assert.ok(served.equals(readFileSync(expectedFile(folders, current, thumbs))),
    `${what}the picture served is ${expectedFile(folders, current, thumbs)}`);
}

async function walk(page, folders, port) {
  const steps = [
    ["open site 1", () => page.goto(`http://127.0.0.1:${port}/site.html?index=1`), { current: "now", status: texts.lastTaken }],
    ["previous from live", () => page.click("#go-prev"), { current: `${d1}_180000`, status: texts.history }],
    ["previous", () => page.click("#go-prev"), { current: `${d1}_140000`, status: texts.history }],
    ["next", () => page.click("#go-next"), { current: `${d1}_180000`, status: texts.history }],
    // The day before has nothing at 18:00 or later: its last snapshot.
    ["previous day", () => page.click("#go-prevday"), { current: `${d2}_130000`, status: texts.history }],
    // The next day's last snapshot up to 13:00.
    ["next day", () => page.click("#go-nextday"), { current: `${d1}_100000`, status: texts.history }],
  ];
  const run = async (index, [name, action, expected]) => {
    await loadsPage(page, action);
    await check(page, folders, `${String(index).padStart(2, "0")}-${name.replaceAll(" ", "-")}`, expected);
  };
  let index = 1;
  for (const step of steps) await run(index++, step);

  // With scripts on the page offers time and date pickers, which fill the text the engine reads.
  assert.equal(await page.locator("body").getAttribute("onload"), "svf_setup()");
  assert.ok(await page.locator("#pick-time").isVisible(), "time picker shown");
  assert.ok(!(await page.locator("#datetime").isVisible()), "text field replaced by the pickers");
  await page.fill("#pick-time", "11:30");
  await page.fill("#pick-date", isoDate(d3));
  await run(index++, ["search by the pickers", () => page.click("#search button[type=submit]"),
    { current: `${d3}_120000`, status: texts.found }]);
  assert.equal(new URL(page.url()).searchParams.get("datetime"), `11:30 ${dmy(d3)}`, "the text the pickers made");

  const afterSearch = [
    ["thumbs mode", () => page.click("#go-mode"), { current: `${d3}_120000`, status: texts.thumbs, thumbs: true }],
    ["previous in thumbs mode", () => page.click("#go-prev"), { current: `${d3}_080000`, status: texts.history, thumbs: true }],
    ["snaps mode", () => page.click("#go-mode"), { current: `${d3}_080000`, status: texts.snaps }],
    // The set-up script's shortcut follows the Next button's link.
    ["next by the keyboard", () => page.keyboard.press("ArrowRight"), { current: `${d3}_120000`, status: texts.history }],
    ["back to live", () => page.click("#go-now"), { current: "now", status: texts.lastTaken }],
  ];
  for (const step of afterSearch) await run(index++, step);
  // The same page on a tablet and on a phone.
  for (const [name, width, height] of [["tablet", 820, 1180], ["phone", 390, 844]]) {
    await page.setViewportSize({ width, height });
    await shot(page, artifacts, `${String(index - 1).padStart(2, "0")}-back-to-live-${name}`);
    await fitsWidth(page, `${name}: `);
  }
  await page.setViewportSize(desktop);

  // Scripts off: no set-up script, the plain text field is the search.
  assert.equal(await page.locator(".options").getAttribute("data-toggle"), "disablescripts");
  await run(index++, ["scripts off", () => page.click(".options a[href$='command=disablescripts']"),
    { current: "now", status: texts.scriptsOff }]);
  assert.equal(await page.locator("body").getAttribute("onload"), null, "no set-up script");
  assert.equal(await page.locator(".options").getAttribute("data-toggle"), "enablescripts");
  assert.ok(!(await page.locator("#pick-time").isVisible()), "no pickers without scripts");
  const search = (text) => async () => {
    await page.fill("#datetime", text);
    await page.press("#datetime", "Enter");
  };
  const plainSearches = [
    // Strictly later: the snapshot at exactly 09:00 is passed over.
    ["search with a date", search(`09:00 ${dmy(d2)}`), { current: `${d2}_130000`, status: texts.found }],
    // A time alone searches on the day of the position.
    ["search with a time", search("15:00"), { current: `${d1}_100000`, status: texts.found }],
    ["search with an invalid time", search("25:00"), { current: `${d1}_100000`, status: texts.searchError }],
  ];
  for (const step of plainSearches) await run(index++, step);
  assert.equal(await page.locator("body").getAttribute("onload"), null, "scripts stay off");
}

async function runWalk() {
  const { port, folders } = await startEngineAndSites();
  browser = await chromium.launch(chromiumOptions);
  const context = await browser.newContext({ viewport: desktop, httpCredentials: account });
  context.setDefaultTimeout(10000);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await walk(page, folders, port);
  assert.deepEqual(errors, [], "no script errors on the pages");
}

const started = Date.now();
try {
  await runWalk();
  console.log(`snapshot walk passed in ${Date.now() - started} ms; screenshots in ${artifacts}`);
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  await browser?.close();
  await children.stopAll();
  rmSync(sandbox, { recursive: true, force: true });
}
