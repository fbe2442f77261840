// Drives the system's Chromium through the sample pages that `templates.py render` fills in:
// the site page's script (live refresh, shortcuts, date pickers), the pages without scripts, and the
// accessible names of every control at phone and desktop size. Exits non-zero on the first failure.
//   node tools/template-preview/behaviour.mjs [part of a test name]
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { readFile } from "node:fs/promises";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "..", "tests", "browser", "package.json"));
let chromium;
try {
  ({ chromium } = require("playwright-core"));
} catch {
  console.error("playwright-core is missing in tests/browser: run scripts/setup");
  process.exit(1);
}

const dir = mkdtempSync(path.join(os.tmpdir(), "template-behaviour-"));
execFileSync("python3", [path.join(here, "templates.py"), "render", dir], { stdio: "ignore" });

// Serves the rendered samples as the engine serves files, with the content type of their extension (a
// browser applies a style sheet only when it comes as "text/css"), and records every request, so a test
// can see what the page asked for.
const contentTypes = { ".html": "text/html", ".jpg": "image/jpeg", ".css": "text/css", ".svg": "image/svg+xml" };
const requests = [];
const server = http.createServer(async (req, res) => {
  requests.push(req.url);
  const file = path.join(dir, decodeURIComponent(new URL(req.url, "http://x").pathname));
  try {
    const body = await readFile(file);
    res.writeHead(200, { "Content-Type": contentTypes[path.extname(file)] || "application/octet-stream" });
    res.end(body);
  } catch {
    res.writeHead(200, { "Content-Type": "text/html" }).end("<title>left</title>"); // a route of the engine
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium" });

const contexts = [];
async function open(sample, { scripts = true, width = 1280, height = 800 } = {}) {
  const context = await browser.newContext({ javaScriptEnabled: scripts, viewport: { width, height } });
  contexts.push(context);
  context.setDefaultTimeout(10000);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(`${base}/${sample}`);
  return { page, context, errors };
}

// The address the browser asks for when the given action leaves the page.
async function leaves(page, action) {
  await Promise.all([page.waitForEvent("load"), action()]);
  const url = new URL(page.url());
  return url.pathname + url.search;
}

const tests = {
  async "live site page refreshes its picture in place and offers shortcuts"() {
    const { page, errors } = await open("site-live.html");
    await page.waitForRequest((r) => /\/snapshot_2_now\.jpg\?t=\d+$/.test(r.url()), { timeout: 5000 });
    assert.equal(await page.locator("#datetime").isVisible(), false, "text field replaced by the pickers");
    assert.equal(await page.locator("#pick-time").isVisible(), true);
    assert.equal(await page.getAttribute("#go-prevday", "aria-keyshortcuts"), "Shift+ArrowLeft PageUp");
    const keys = [
      ["ArrowLeft", "/site.html?index=2&command=prevsnap"],
      ["ArrowRight", "/site.html?index=2&command=nextsnap"],
      ["Shift+ArrowLeft", "/site.html?index=2&command=prevday"],
      ["PageDown", "/site.html?index=2&command=nextday"],
      ["Home", "/site.html?index=2"],
      ["t", "/site.html?index=2&command=modethumbs"],
      ["v", "/video.html?index=2"],
      ["i", "/index.html"],
    ];
    for (const [key, expected] of keys) {
      await page.goto(`${base}/site-live.html`);
      assert.equal(await leaves(page, () => page.keyboard.press(key)), expected, key);
    }
    await page.goto(`${base}/site-live.html`);
    await page.keyboard.press("/");
    assert.equal(await page.evaluate(() => document.activeElement.id), "pick-time");
    await page.keyboard.press("ArrowLeft"); // typing in a field is not a shortcut
    await page.waitForTimeout(200);
    assert.equal(new URL(page.url()).pathname, "/site-live.html");
    assert.deepEqual(errors, []);
  },

  async "live picture stops refreshing on a page left alone"() {
    const { page } = await open("site-live.html");
    await page.evaluate(() => { window.svv_idleMs = 1000; });
    await page.waitForTimeout(1200);
    const before = requests.length;
    await page.waitForTimeout(2600);
    assert.equal(requests.slice(before).filter((u) => u.includes("?t=")).length, 0, "idle page still refreshes");
    // Activity wakes it up again, at once: listen before moving, or the request may come first.
    const woken = page.waitForRequest((r) => r.url().includes("?t="), { timeout: 10000 });
    await page.mouse.move(10, 10);
    await woken;
  },

  async "search through the pickers sends one datetime text"() {
    const { page } = await open("site-live.html");
    await page.fill("#pick-time", "10:15");
    await page.fill("#pick-date", "2026-12-11");
    const sent = await leaves(page, () => page.getByRole("button", { name: "Search" }).click());
    assert.equal(sent, "/site.html?index=2&command=search&datetime=10%3A15+11%2F12%2F2026");
    await page.goto(`${base}/site-live.html`);
    await page.fill("#pick-time", "07:05");
    assert.equal(
      await leaves(page, () => page.keyboard.press("Enter")),
      "/site.html?index=2&command=search&datetime=07%3A05"
    );
  },

  async "history position is shown readably, prefilled for search, and not refreshed"() {
    const { page, errors } = await open("site-history.html");
    assert.notEqual((await page.locator("#stamp").textContent()).trim(), "20261211_093000");
    assert.equal(await page.inputValue("#datetime"), "09:30 11/12/2026");
    assert.equal(await page.inputValue("#pick-time"), "09:30");
    assert.equal(await page.inputValue("#pick-date"), "2026-12-11");
    await page.fill("#pick-time", "11:11");
    await page.getByRole("button", { name: "Reset" }).click();
    await page.waitForTimeout(50);
    assert.equal(await page.inputValue("#pick-time"), "09:30", "reset returns to the position");
    const before = requests.length;
    await page.waitForTimeout(2600);
    assert.equal(requests.slice(before).filter((u) => u.includes("?t=")).length, 0);
    assert.equal(await page.locator(".live").isVisible(), false);
    assert.deepEqual(errors, []);
  },

  async "site page works with scripts switched off"() {
    for (const scripts of [false, true]) {
      // Session switch off (no onload) with the browser's scripts on, and the browser's scripts off.
      const { page } = await open("site-thumbs-noscripts.html", { scripts });
      assert.equal(await page.locator("#datetime").isVisible(), true);
      await page.fill("#datetime", "10:15 11/12/2026");
      assert.equal(
        await leaves(page, () => page.getByRole("button", { name: "Search" }).click()),
        "/site.html?index=2&command=search&datetime=10%3A15+11%2F12%2F2026"
      );
      const links = [
        ["Previous", "/site.html?index=2&command=prevsnap"],
        ["Next", "/site.html?index=2&command=nextsnap"],
        ["Previus day", "/site.html?index=2&command=prevday"],
        ["Next day", "/site.html?index=2&command=nextday"],
        ["Current", "/site.html?index=2"],
        ["Snaps mode", "/site.html?index=2&command=modesnaps"],
        ["Scripts On", "/site.html?index=2&command=enablescripts"],
        ["See video", "/video.html?index=2"],
        ["End session", "/logout.html"],
      ];
      for (const [name, expected] of links) {
        await page.goto(`${base}/site-thumbs-noscripts.html`);
        const link = page.getByRole("link", { name, exact: true });
        assert.equal(await leaves(page, () => link.click()), expected, name);
      }
      }
  },

  async "clicking the left or right half of the picture steps back or forward"() {
    const { page } = await open("site-history.html", { scripts: false, width: 390, height: 844 });
    const box = await page.locator("#snap").boundingBox();
    const y = box.y + box.height / 2;
    assert.equal(
      await leaves(page, () => page.mouse.click(box.x + box.width * 0.2, y)),
      "/site.html?index=2&command=prevsnap"
    );
    await page.goto(`${base}/site-history.html`);
    assert.equal(
      await leaves(page, () => page.mouse.click(box.x + box.width * 0.8, y)),
      "/site.html?index=2&command=nextsnap"
    );
  },

  async "index and video pages link on the engine's routes"() {
    const { page } = await open("index.html", { scripts: false });
    assert.equal(
      await leaves(page, () => page.getByRole("link", { name: "Scripts Off" }).click()),
      "/index.html?command=disablescripts"
    );
    await page.goto(`${base}/index.html`);
    assert.equal(await leaves(page, () => page.getByRole("link", { name: /Car park/ }).click()), "/site.html?index=3");
    await page.goto(`${base}/video.html`);
    assert.equal(await page.locator("img[src='sample-video.jpg']").count(), 1);
    assert.equal(
      await leaves(page, () => page.getByRole("link", { name: "Warehouse" }).click()),
      "/video.html?index=4"
    );
  },

  async "the logout page looks like the others without their shared files"() {
    // The engine answers every request of a visitor who is not admitted with the logout page, so that
    // page gets nothing else it asks for; the pages of an admitted visitor do get the style and icons.
    const logoutPage = await readFile(path.join(dir, "logout.html"));
    const look = (page) =>
      page.evaluate(() => {
        const box = ["display", "color", "background-color", "background-image", "font-family", "font-size",
          "font-weight", "letter-spacing", "line-height", "padding", "border-top", "border-bottom"];
        const parts = {
          body: box, ".bar": box, ".brand": box, ".brand-name": box, h1: box, ".foot": box,
          ".brand .logo": [...box, "width", "height", "stroke-width"],
          ".panel": ["background-color", "border-top", "border-bottom", "border-radius"],
        };
        const of = (selector, properties) => {
          const style = getComputedStyle(document.querySelector(selector));
          return Object.fromEntries(properties.map((p) => [p, style.getPropertyValue(p)]));
        };
        return Object.fromEntries(Object.entries(parts).map(([selector, properties]) => [selector, of(selector, properties)]));
      });
    for (const [width, height] of [[390, 844], [1280, 800]]) {
      const refused = [];
      const { page, context } = await open("index.html", { width, height });
      await context.route(/\/(?!logout\.html$)[^/]*$/, (route) => {
        refused.push(new URL(route.request().url()).pathname);
        route.fulfill({ status: 200, contentType: "text/html", body: logoutPage });
      });
      await page.goto(`${base}/logout.html`);
      const alone = await look(page);
      assert.deepEqual(refused, [], "the logout page asks for more than itself");
      assert.equal(alone["body"]["background-color"], "rgb(11, 17, 32)", "the logout page is styled");
      for (const sample of ["index.html", "video.html", "site-live.html"]) {
        const before = requests.length;
        await context.unrouteAll();
        await page.goto(`${base}/${sample}`);
        for (const shared of ["/sentrovel.css", "/sentrovel-icons.svg"])
          assert.ok(requests.slice(before).includes(shared), `${sample} takes ${shared}`);
        const styled = await look(page);
        for (const part of Object.keys(alone))
          assert.deepEqual(alone[part], styled[part], `${part} of the logout page and ${sample} at ${width}px`);
      }
    }
  },

  async "every control has an accessible name at phone and desktop size"() {
    for (const sample of ["index.html", "site-live.html", "site-thumbs-noscripts.html", "video.html", "logout.html"]) {
      for (const [width, height] of [[390, 844], [1280, 800]]) {
        const { page, context } = await open(sample, { width, height });
        const cdp = await context.newCDPSession(page);
        const { nodes } = await cdp.send("Accessibility.getFullAXTree");
        const unnamed = nodes.filter(
          (n) => !n.ignored && ["link", "button", "textbox", "image", "InputTime", "Date"].includes(n.role?.value) && !n.name?.value
        );
        assert.deepEqual(
          unnamed.map((n) => n.role.value),
          [],
          `${sample} at ${width}px: controls without a name`
        );
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
        assert.equal(overflow, false, `${sample} at ${width}px scrolls sideways`);
          }
    }
  },
};

let failed = 0;
const only = process.argv[2] || "";
for (const [name, test] of Object.entries(tests).filter(([n]) => n.includes(only))) {
  try {
    await test();
    console.log(`ok   ${name}`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}\n     ${e.message.split("\n").join("\n     ")}`);
  } finally {
    await Promise.all(contexts.splice(0).map((c) => c.close()));
  }
}
await browser.close();
server.close();
process.exit(failed ? 1 : 0);
