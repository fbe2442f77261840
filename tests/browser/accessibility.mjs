// Every page of the site, in the states a viewer meets, checked by axe-core in the system's
// Chromium against the real engine, at phone and desktop size: no serious or critical
// violation. The index, a site's live picture, a stored snapshot, thumbs mode, automatic refresh
// off, the video and the session-ended page; then the live picture and the index once the
// connection is lost. Findings of lesser impact are listed. Exits non-zero on a failure.
//   node tests/browser/accessibility.mjs --engine build/sentrovel --monitor-sim build/monitor-sim
import { createRequire } from "node:module";
import { mkdtempSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { Children, accessibilityProblems, chromiumOptions, runWalk, until } from "./harness.mjs";
import { signedIn, startInstallation, takeDrawnPicturesAsLive } from "./installation.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const { chromium } = createRequire(path.join(here, "package.json"))("playwright-core");

const { values: options } = parseArgs({
  options: { engine: { type: "string" }, "monitor-sim": { type: "string" } },
});
for (const name of ["engine", "monitor-sim"]) assert.ok(options[name], `--${name} is required`);

const sandbox = mkdtempSync(path.join(os.tmpdir(), "sentrovel-accessibility-"));
const children = new Children();
const sizes = [["phone", { width: 390, height: 844 }], ["desktop", { width: 1366, height: 768 }]];
const failures = [];
let browser;

async function audit(page, what) {
  for (const { impact, line } of await accessibilityProblems(page, what)) {
    if (impact === "serious" || impact === "critical") failures.push(line);
    else console.log(`note: ${line}`);
  }
}

async function run() {
  const day = new Date(Date.now() - 86400000).toISOString().slice(0, 10).replaceAll("-", "");
  const installation = await startInstallation(children, {
    engine: options.engine, monitorSim: options["monitor-sim"], sandbox,
    fills: [{ site: 1, newest: `${day}_180000`, count: 4, every: 600 }], env: { TZ: "UTC" },
  });
  const at = (target) => `${installation.base}/${target}`;
  // Each state: the addresses that bring it, from the state before, in a new session.
  const states = [
    ["index", ["index.html"]],
    ["live picture", ["site.html?index=1"]],
    ["stored snapshot", ["site.html?index=1&command=prevsnap"]],
    ["thumbs mode", ["site.html?index=1&command=modethumbs"]],
    ["automatic refresh off", ["site.html?index=1&command=modesnaps", "site.html?index=1&command=disablescripts"]],
    ["index, automatic refresh off", ["index.html"]],
    ["video", ["video.html?index=2"]],
  ];
  browser = await chromium.launch(chromiumOptions);
  for (const [size, viewport] of sizes) {
    const context = await browser.newContext({ viewport, ...signedIn });
    context.setDefaultTimeout(15000);
    await takeDrawnPicturesAsLive(context);
    const page = await context.newPage();
    for (const [name, targets] of states) {
      for (const target of targets) await page.goto(at(target));
      await page.waitForLoadState("networkidle");
      await audit(page, `${name}, ${size}`);
    }
    await page.goto(at("logout.html"));
    await audit(page, `session ended, ${size}`);
    await context.close();
  }

  // The connection lost: the engine stops under an open live picture and an open index.
  const context = await browser.newContext({ viewport: sizes[1][1], ...signedIn });
  context.setDefaultTimeout(15000);
  await takeDrawnPicturesAsLive(context);
  const live = await context.newPage();
  await live.goto(at("site.html?index=1"));
  const index = await context.newPage();
  await index.addInitScript(() => { window.svv_tileRefreshMs = 500; });
  await index.goto(at("index.html"));
  await until("the live picture called live", () => live.locator("#live").isVisible());
  installation.engine.kill("SIGTERM");
  await until("the live picture's word of the lost connection", async () =>
    (await live.locator("#notice").innerText()).includes("Connection lost"));
  await until("the index's word of it", async () =>
    (await index.locator(".age").first().innerText()) === "Connection lost");
  await audit(live, "live picture, connection lost");
  await audit(index, "index, connection lost");
  await context.close();
  assert.deepEqual(failures, [], "serious or critical accessibility violations");
}

await runWalk(async () => {
  await run();
  return "accessibility check passed: no serious or critical violation";
}, { browser: () => browser, children, sandbox });
