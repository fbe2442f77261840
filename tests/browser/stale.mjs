// Never an old picture called live, in the system's Chromium against the real engine, with the
// browser's back/forward memory on as a viewer has it. The live pictures are kept fresh by this
// walk (written again every half second) and then frozen, with a short freshness limit: the index,
// the site page and the video page then say how old the picture is, and Back and Forward after
// the pictures aged never show one as live, not even for the moment before the page asks again.
// Exits non-zero on the first failure.
//   node tests/browser/stale.mjs --engine build/sentrovel --monitor-sim build/monitor-sim
import { createRequire } from "node:module";
import { mkdtempSync, statSync, utimesSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { Children, chromiumOptions, runWalk, until } from "./harness.mjs";
import { signedIn, startInstallation } from "./installation.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const { chromium } = createRequire(path.join(here, "package.json"))("playwright-core");

const { values: options } = parseArgs({
  options: { engine: { type: "string" }, "monitor-sim": { type: "string" } },
});
for (const name of ["engine", "monitor-sim"]) assert.ok(options[name], `--${name} is required`);

const sandbox = mkdtempSync(path.join(os.tmpdir(), "sentrovel-stale-"));
const children = new Children();
const freshMs = 3000;
let browser;

// The camera at work: its live pictures written again and again, until frozen.
function camera(folders, sites) {
  const write = () => {
    const now = new Date();
    for (let site = 1; site <= sites; site++)
      for (const kind of ["now", "thu"]) utimesSync(path.join(folders.web, `snapshot_${site}_${kind}.jpg`), now, now);
  };
  write();
  const timer = setInterval(write, 500);
  return { freeze: () => clearInterval(timer) };
}

// Every text a page ever shows as a live claim, recorded from its first moment, also while it is
// shown again from the browser's memory: the badge made visible, or a tile's age saying "Live".
function recordClaims() {
  window.svv_freshMs = 3000;
  window.svv_refreshMs = 500;
  window.svv_tileRefreshMs = 500;
  window.svvClaims = [];
  const note = () => {
    const badge = document.getElementById("live");
    if (badge && !badge.hidden) window.svvClaims.push({ at: Date.now(), what: "badge" });
    for (const age of document.querySelectorAll(".age")) {
      if (/^Live/.test(age.textContent)) window.svvClaims.push({ at: Date.now(), what: age.textContent });
    }
  };
  document.addEventListener("DOMContentLoaded", () => {
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    note();
  });
  window.addEventListener("pageshow", (e) => {
    window.svvFromMemory = e.persisted;
    if (e.persisted) note();
  });
}

const claimsSince = (page, since) => page.evaluate((since) => window.svvClaims.filter((c) => c.at >= since), since);
const staleWords = /^Picture from \d+ s ago; the camera is not sending$/;

async function run() {
  const sites = 2;
  const installation = await startInstallation(children, {
    engine: options.engine, monitorSim: options["monitor-sim"], sandbox, sites, env: { TZ: "UTC" },
  });
  const at = (target) => `${installation.base}/${target}`;
  const cam = camera(installation.folders, sites);
  // Chromium as a viewer has it: Back and Forward show pages kept in memory.
  browser = await chromium.launch({ ...chromiumOptions, ignoreDefaultArgs: ["--disable-back-forward-cache"] });
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 }, ...signedIn });
  context.setDefaultTimeout(15000);
  await context.addInitScript(recordClaims);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));

  // A fresh camera is live on every page.
  await page.goto(at("index.html"));
  await until("the tiles called live", async () =>
    (await page.locator(".cards .age").allInnerTexts()).slice(0, sites).every((age) => /^Live, \d+ s ago$/.test(age)));
  await page.goto(at("site.html?index=1"));
  await until("the site's picture called live", () => page.locator("#live").isVisible());
  const video = await context.newPage();
  await video.goto(at("video.html?index=1"));
  assert.equal(await video.locator("#note").innerText(), "", "a fresh camera: nothing to say on the video page");

  // The camera stops: every page says how old its picture is, and none calls it live.
  cam.freeze();
  await until("the site page's word of the frozen camera", async () => staleWords.test(await page.locator("#note").innerText()));
  assert.equal(await page.locator("#live").isVisible(), false, "the site page: not called live");
  await until("the video page's word of it", async () => staleWords.test(await video.locator("#note").innerText()));
  assert.equal(await video.locator("#live").isVisible(), false, "the video page: not called live");
  await video.close();
  const livePicture = path.join(installation.folders.web, "snapshot_1_now.jpg");
  await until("the pictures older than the limit", async () => Date.now() - statSync(livePicture).mtimeMs > freshMs);

  // Back to the index, kept in memory since before the camera froze.
  const back = Date.now();
  await page.goBack();
  await page.waitForURL(/index\.html$/);
  await until("the tiles' word of the frozen camera", async () =>
    (await page.locator(".cards .age").allInnerTexts()).slice(0, sites).every((age) => staleWords.test(age)));
  assert.deepEqual(await claimsSince(page, back), [], "Back: no tile called live");
  // Forward again to the site page, also from memory.
  const forward = Date.now();
  await page.goForward();
  await page.waitForURL(/site\.html/);
  await until("the site page's word again", async () => staleWords.test(await page.locator("#note").innerText()));
  assert.deepEqual(await claimsSince(page, forward), [], "Forward: the picture not called live");
  const fromMemory = await page.evaluate(() => window.svvFromMemory);

  // A fresh camera again is live again.
  const again = camera(installation.folders, sites);
  await until("the site page live again", () => page.locator("#live").isVisible());
  again.freeze();
  assert.deepEqual(errors, [], "no script errors on the pages");
  return fromMemory;
}

await runWalk(async () => {
  const kind = await run();
  return `stale walk passed (the site page came back ${kind ? "from the back/forward memory" : "from the engine"})`;
}, { browser: () => browser, children, sandbox });
