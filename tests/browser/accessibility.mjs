// Every page of the site, in the states a viewer meets, checked by axe-core in the system's
// Chromium against the real engine, at phone and laptop size, in English and in French, in the
// light and the dark theme: no violation of any impact, and no button whose content spills out of it. The index, a site's live picture, a stored
// snapshot, thumbs mode, automatic refresh off, the video and the session-ended page; then the live
// picture and the index once the connection is lost. Each state is photographed at each size and in
// each theme into the artifacts folder (the README's screenshots are picked from there).
//   node tests/browser/accessibility.mjs --engine build/sentrovel --monitor-sim build/monitor-sim \
//        --artifacts build/test-artifacts/browser/pages
import path from "node:path";
import assert from "node:assert/strict";
import { accessibilityProblems, chromiumOptions, runWalk, shot, spilledControls, startWalk, until } from "./harness.mjs";
import { signedIn, startInstallation, takeDrawnPicturesAsLive } from "./installation.mjs";

const { options, sandbox, artifacts, children, chromium } = startWalk("accessibility");
const sizes = [["phone", { width: 390, height: 844, hasTouch: true }], ["laptop", { width: 1366, height: 768 }]];
const languages = [["en", 1033], ["fr", 1036]];
const failures = [];
let browser;

async function audit(page, what) {
  for (const { line } of await accessibilityProblems(page, what)) failures.push(line);
  failures.push(...await spilledControls(page, what));
}

// Each state: the addresses that bring it, from the state before, and when it is ready to be judged.
const states = [
  ["index", ["index.html"], () => [...document.querySelectorAll(".cards .age")].slice(0, 2).every((age) => age.textContent)],
  ["site-live", ["site.html?index=1"], () => window.svv_site && !document.getElementById("live").hidden],
  ["site-stored", ["site.html?index=1&command=prevsnap"], () => window.svv_site && !window.svv_site.stepping &&
    document.querySelector("#calendar tbody button")],
  ["site-thumbs", ["site.html?index=1&command=modethumbs"], () => window.svv_site && !window.svv_site.stepping],
  ["site-refresh-off", ["site.html?index=1&command=modesnaps", "site.html?index=1&command=disablescripts"],
    () => window.svv_site && !window.svv_site.stepping],
  ["index-refresh-off", ["index.html"], () => document.readyState === "complete"],
  ["video", ["index.html?command=enablescripts", "video.html?index=2"], () => document.readyState === "complete"],
  ["logout", ["logout.html"], () => document.readyState === "complete"],
];

async function walkLanguage(code, language) {
  const day = new Date(Date.now() - 86400000).toISOString().slice(0, 10).replaceAll("-", "");
  const installation = await startInstallation(children, {
    engine: options.engine, monitorSim: options["monitor-sim"], sandbox: path.join(sandbox, code),
    fills: [{ site: 1, newest: `${day}_180000`, count: 4, every: 600 }], env: { TZ: "UTC" }, language,
  });
  for (const [size, viewport] of sizes) {
    for (const scheme of ["light", "dark"]) {
      const context = await browser.newContext({ viewport, colorScheme: scheme, ...signedIn });
      context.setDefaultTimeout(15000);
      await takeDrawnPicturesAsLive(context);
      const page = await context.newPage();
      for (const [name, targets, ready] of states) {
        for (const target of targets) await page.goto(`${installation.base}/${target}`);
        await until(`${name} ready (${code}, ${size}, ${scheme})`, () => page.evaluate(ready));
        await audit(page, `${name}, ${code}, ${size}, ${scheme}`);
        await shot(page, artifacts, `${code}-${name}-${size}-${scheme}`);
      }
      await context.close();
    }
  }
  return installation;
}

// The connection lost: the engine stops under an open live picture and an open index.
async function connectionLost(installation) {
  const context = await browser.newContext({ viewport: sizes[1][1], ...signedIn });
  context.setDefaultTimeout(15000);
  await takeDrawnPicturesAsLive(context);
  const live = await context.newPage();
  await live.goto(`${installation.base}/site.html?index=1`);
  const index = await context.newPage();
  await index.addInitScript(() => { window.svv_tileRefreshMs = 500; });
  await index.goto(`${installation.base}/index.html`);
  await until("the live picture called live", () => live.locator("#live").isVisible());
  installation.engine.kill("SIGTERM");
  await until("the live picture's word of the lost connection", async () =>
    (await live.locator("#notice").innerText()).includes("Connection lost"));
  await until("the index's word of it", async () =>
    (await index.locator(".age").first().innerText()) === "Connection lost");
  await audit(live, "live picture, connection lost");
  await audit(index, "index, connection lost");
  await shot(live, artifacts, "en-site-connection-lost-laptop-light");
  await context.close();
}

await runWalk(async () => {
  browser = await chromium.launch(chromiumOptions);
  const english = await walkLanguage(...languages[0]);
  await walkLanguage(...languages[1]);
  await connectionLost(english);
  assert.deepEqual(failures, [], "accessibility violations and spilled controls");
  return `accessibility check passed: no violation of any impact, no spilled control; screenshots in ${artifacts}`;
}, { browser: () => browser, children, sandbox });
