// The remote user's way through the real engine in the system's Chromium: the central
// server simulator's page, the installation's link, the index with the user's name and the
// four sites, a site, its video, the scripts switch off and on, and the logout. Every page
// is kept as a screenshot in the artifacts folder. Exits non-zero on the first failure.
//   node tests/browser/site.mjs --engine build/sentrovel --central-sim build/central-sim \
//        --monitor-sim build/monitor-sim --artifacts build/test-artifacts/browser
import { createRequire } from "node:module";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { Children, chromiumOptions, freePort, portOpen, shot as shotInto, until } from "./harness.mjs";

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
  const pictures = await page.locator(".cards img").evaluateAll((images) => images.map((i) => i.naturalWidth));
  assert.ok(pictures.every((width) => width > 0), `every site shows a picture: ${pictures}`);

  await onPhone(context, page.url().replace(/\?.*/, ""), "2-index-phone");

  // Scripts off and on: the switch offers the other state each time and the session keeps it.
  await Promise.all([page.waitForURL(/command=disablescripts/), page.getByRole("link", { name: "Scripts Off" }).click()]);
  await shot(page, "3-index-scripts-off");
  assert.equal(await page.locator(".switch").getAttribute("data-toggle"), "enablescripts");
  assert.ok(await page.locator(".scripts-off").isVisible());
  await page.goto(page.url().replace(/\?.*/, ""));
  assert.equal(await page.locator(".switch").getAttribute("data-toggle"), "enablescripts", "kept by the session");
  await Promise.all([page.waitForURL(/command=enablescripts/), page.getByRole("link", { name: "Scripts On" }).click()]);
  await shot(page, "4-index-scripts-on");
  assert.equal(await page.locator(".switch").getAttribute("data-toggle"), "disablescripts");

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
  }
  await shot(page, "6-video");
  await onPhone(context, page.url(), "6-video-phone");

  await Promise.all([page.waitForURL(/logout\.html/), page.getByRole("link", { name: "End session" }).first().click()]);
  await shot(page, "7-logout");
  assert.equal(await page.locator("h1").innerText(), "Session ended");
  await page.goto(`http://127.0.0.1:${enginePort}/index.html`);
  assert.equal(await page.locator("h1").innerText(), "Session ended", "the session is over");
  assert.deepEqual(errors, [], "no script errors on the pages");
}

try {
  await run();
  console.log(`browser walk passed; screenshots in ${artifacts}`);
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  await browser?.close();
  await children.stopAll();
  rmSync(sandbox, { recursive: true, force: true });
}
