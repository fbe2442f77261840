// The remote user's way through the real engine in the system's Chromium: the central
// server simulator's page, the installation's link, the index with the user's name and the
// four sites' live pictures and their ages, the automatic refresh switch off and on, a site,
// its video, and the end of the session: a live picture open in another tab says so and
// shows the way back, and so does the logout page, which never leads to itself. Every page
// is kept as a screenshot in the artifacts folder. Exits non-zero on the first failure.
//   node tests/browser/site.mjs --engine build/sentrovel --central-sim build/central-sim \
//        --monitor-sim build/monitor-sim --artifacts build/test-artifacts/browser
import { createRequire } from "node:module";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { Children, chromiumOptions, freePort, portOpen, runWalk, shot as shotInto, until } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const { chromium } = createRequire(path.join(here, "package.json"))("playwright-core");

const { values: options } = parseArgs({
  options: {
    engine: { type: "string" },
    "central-sim": { type: "string" },
    "monitor-sim": { type: "string" },
    artifacts: { type: "string", default: path.join(os.tmpdir(), "sentrovel-browser-artifacts") },
  },
});
for (const name of ["engine", "central-sim", "monitor-sim"])
  assert.ok(options[name], `--${name} is required`);

const sandbox = mkdtempSync(path.join(os.tmpdir(), "sentrovel-browser-"));
const artifacts = path.resolve(options.artifacts);
mkdirSync(artifacts, { recursive: true });
const children = new Children();
const shot = (page, name) => shotInto(page, artifacts, name);
let browser;

function fetchText(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (reply) => {
      let body = "";
      reply.setEncoding("latin1");
      reply.on("data", (chunk) => (body += chunk));
      reply.on("end", () => resolve(body));
    }).on("error", reject);
  });
}

// The page on a phone, in the same session: everything fits the screen's width.
async function onPhone(context, url, name) {
  const phone = await context.newPage();
  await phone.setViewportSize({ width: 390, height: 844 });
  await phone.goto(url);
  await shot(phone, name);
  const overflow = await phone.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `${name}: the page scrolls sideways by ${overflow}px`);
  await phone.close();
}

const siteNames = ["Entrance", "Car park", "Warehouse", "Office"];

async function run() {
  const enginePort = await freePort();
  const simPort = await freePort();
  const data = path.join(sandbox, "xdg", "Morvena");
  const runtime = path.join(sandbox, "runtime");
  mkdirSync(data, { recursive: true });
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  writeFileSync(
    path.join(data, "Installation.ini"),
    "[Installation]\nInstallationId=BROWSER-1\nCustomerId=C1\nCustomerKey=K1\n" +
      "WebUser=viewer\nWebPassword=pw\nHostId=H1\n",
  );
  writeFileSync(
    path.join(data, "Monitor.ini"),
    siteNames.map((name, i) => `[Site${i + 1}]\nName=${name}\n`).join(""),
  );
  writeFileSync(
    path.join(data, "Engine.ini"),
    `[General]\nLanguage=1033\nCaptureSnapsPath=${data}/Snaps/\nCaptureWebPath=${data}/Web/\n` +
      `[HTTP]\nHTTPServerPort=${enginePort}\n[IPCheck]\nIPServer=http://127.0.0.1:${simPort}\n`,
  );

  children.start("central-sim", options["central-sim"], [
    "--port", String(simPort), "--data", path.join(sandbox, "sim"),
    "--engine-port", String(enginePort), "--account", "Alice Moreau=secret",
  ]);
  // The video goes out on the fixed ports 6001 to 6004; another copy may hold them already.
  const videoFree = !(await Promise.all([1, 2, 3, 4].map((site) => portOpen(6000 + site)))).some(Boolean);
  children.start(
    "monitor-sim",
    options["monitor-sim"],
    ["run", "--snaps", `${data}/Snaps/`, "--web", `${data}/Web/`, "--monitor-ini", `${data}/`,
      "--interval", "2", "--history", "3", ...(videoFree ? [] : ["--no-video"])],
    { QT_QPA_PLATFORM: "offscreen" },
  );
  await until("the central server simulator", () => fetchText(`http://127.0.0.1:${simPort}/`));
  children.start("engine", options.engine, ["--headless"], { XDG_DATA_HOME: path.join(sandbox, "xdg"), XDG_RUNTIME_DIR: runtime });
  // The first IP check hands the access key to the central server, which then lists the link.
  await until("the installation's link", async () =>
    (await fetchText(`http://127.0.0.1:${simPort}/`)).includes("accesskey="));

  browser = await chromium.launch(chromiumOptions);
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  context.setDefaultTimeout(15000);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));

  await page.goto(`http://127.0.0.1:${simPort}/`);
  await shot(page, "1-central-server");
  await Promise.all([page.waitForURL(/\/index\.html/), page.getByRole("link", { name: "Alice Moreau" }).click()]);
  assert.equal(new URL(page.url()).port, String(enginePort));
  await page.waitForLoadState("networkidle").catch(() => {});
  await shot(page, "2-index");
  assert.equal(await page.title(), "Direct video surveillance");
  assert.equal(await page.locator(".user strong").innerText(), "Alice Moreau");
  assert.deepEqual(await page.locator(".cards .name").allInnerTexts(), siteNames);
  assert.ok(!new URL(page.url()).searchParams.has("accesskey"), "the access key leaves the address bar");
  await until("every site's picture", () =>
    page.locator(".cards img").evaluateAll((images) => images.length === 4 && images.every((i) => i.naturalWidth > 0)), 30000);
  await until("each picture's age", async () =>
    (await page.locator(".cards .age").allInnerTexts()).every((age) => /^Live, \d+ s ago$/.test(age)), 30000);

  // The ages above are the page's own script at work, under the site's protection: kept out of
  // other sites' frames, never sniffed, its cookie out of scripts' and other sites' reach.
  const headers = (await page.request.get(page.url())).headers();
  assert.equal(headers["x-frame-options"], "DENY");
  assert.equal(headers["content-security-policy"], "frame-ancestors 'none'");
  assert.equal(headers["x-content-type-options"], "nosniff");
  const [cookie] = await context.cookies(page.url());
  assert.ok(cookie.httpOnly && cookie.sameSite === "Lax", "the session cookie is HttpOnly and SameSite=Lax");

  await onPhone(context, page.url(), "2-index-phone");

  // Automatic refresh off and on: the switch shows its state, and the session keeps it.
  const refreshSwitch = page.getByRole("switch", { name: "Automatic refresh" });
  await Promise.all([page.waitForURL(/command=disablescripts/), refreshSwitch.click()]);
  await shot(page, "3-index-refresh-off");
  assert.equal(await page.locator("#main").getAttribute("data-toggle"), "enablescripts");
  assert.equal(await refreshSwitch.getAttribute("aria-checked"), "false");
  assert.equal(await page.locator(".cards .age").first().isVisible(), false, "no age claimed for pictures not refreshed");
  await page.goto(page.url().replace(/\?.*/, ""));
  assert.equal(await page.locator("#main").getAttribute("data-toggle"), "enablescripts", "kept by the session");
  await Promise.all([page.waitForURL(/command=enablescripts/), refreshSwitch.click()]);
  await shot(page, "4-index-refresh-on");
  assert.equal(await refreshSwitch.getAttribute("aria-checked"), "true");

  // A site, then its real-time video.
  await Promise.all([page.waitForURL(/site\.html\?index=2/), page.locator(".cards a").nth(1).click()]);
  await shot(page, "5-site");
  await Promise.all([page.waitForURL(/video\.html/), page.getByRole("link", { name: "See video" }).first().click()]);
  const videoUrl = new URL(page.url());
  assert.equal(videoUrl.searchParams.get("index"), "2");
  assert.equal(await page.locator("#site-title").innerText(), "Car park");
  const source = await page.locator(".screen img").getAttribute("src");
  assert.equal(source, "http://127.0.0.1:6002", "the video of site 2 at the address the central server saw");
  if (videoFree) {
    await until("the video's first picture", () =>
      page.locator(".screen img").evaluate((image) => image.naturalWidth > 0), 10000);
    await until("the video called live", () => page.locator("#live").isVisible());
  }
  await shot(page, "6-video");
  await onPhone(context, page.url(), "6-video-phone");

  // A live picture open in another tab when the session ends: it says so, and how to get back in.
  const centralServer = `http://127.0.0.1:${simPort}/`;
  const livePage = await context.newPage();
  await livePage.goto(`http://127.0.0.1:${enginePort}/site.html?index=1`);
  await until("the live picture called live", () => livePage.locator("#live").isVisible(), 30000);
  await Promise.all([page.waitForURL(/logout\.html/), page.getByRole("link", { name: "End session" }).first().click()]);
  await until("the live picture's word that the session ended", async () =>
    (await livePage.locator("#notice").innerText()).includes("Your session has ended"), 30000);
  assert.equal(await livePage.locator("#live").isVisible(), false, "no longer called live");
  assert.deepEqual(await livePage.locator("#notice a").evaluateAll((links) => links.map((a) => a.href)), [centralServer],
    "the way back: the central server");
  await shot(livePage, "7-live-after-session-ended");
  await livePage.setViewportSize({ width: 390, height: 844 });
  await shot(livePage, "7-live-after-session-ended-phone");
  await livePage.close();

  await shot(page, "8-logout");
  assert.equal(await page.locator("h1").innerText(), "Session ended");
  assert.deepEqual(await page.locator("main a:visible").evaluateAll((links) => links.map((a) => a.href)), [centralServer],
    "the session-ended page leads to the central server, never to itself");
  await page.goto(`http://127.0.0.1:${enginePort}/index.html`);
  assert.equal(await page.locator("h1").innerText(), "Session ended", "the session is over");
  assert.deepEqual(errors, [], "no script errors on the pages");
}

await runWalk(async () => {
  await run();
  return `browser walk passed; screenshots in ${artifacts}`;
}, { browser: () => browser, children, sandbox });
