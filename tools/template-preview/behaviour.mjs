// Drives the system's Chromium through the sample pages that `templates.py render` fills in: what the
// pages' script asks the engine for (steps, live refresh, tiles), how each page says that the session has
// ended, the connection is lost or a picture is missing, the pages without scripts, the logout page's way
// back, and the accessible names of every control at phone and desktop size. The engine's own answers to
// steps are checked against the real engine by tests/browser. Exits non-zero on the first failure.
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
// can see what the page asked for. A test may make the engine "end the session" (every answer is the
// logout page) or "drop" (every connection is closed unanswered).
const contentTypes = { ".html": "text/html", ".jpg": "image/jpeg", ".css": "text/css", ".svg": "image/svg+xml", ".js": "application/javascript" };
const requests = [];
let engine = "up";
const server = http.createServer(async (req, res) => {
  requests.push(req.url);
  const url = new URL(req.url, "http://x");
  if (engine === "drop") return req.socket.destroy();
  if (engine === "ended") return res.writeHead(200, { "Content-Type": "text/html" }).end(await readFile(path.join(dir, "logout.html")));
  if (url.pathname === "/request.html") return res.writeHead(200, { "Content-Type": "text/plain; charset=utf-8" }).end("History");
  // A step: the engine's picture route answers with a picture. A live thumbnail by its own path is the
  // sample's live picture; a missing one is not found, as the engine answers.
  const thumb = /^\/thumbs\/snapshot_(\d)_thu\.jpg$/.exec(url.pathname);
  const file = path.join(dir, url.pathname === "/snap.jpg" ? "snap.jpg" : thumb ? `snapshot_${thumb[1]}_now.jpg` : decodeURIComponent(url.pathname));
  if (url.pathname.startsWith("/thumbs/") && !thumb) return res.writeHead(404).end();
  try {
    const body = await readFile(file);
    // A live picture tells when it was written: here, a camera at work, just now.
    const now = new Date().toUTCString();
    const times = /_(now|thu)\.jpg$|^\/snap\.jpg$/.test(url.pathname) ? { "Last-Modified": now, Date: now } : {};
    res.writeHead(200, { "Content-Type": contentTypes[path.extname(file)] || "application/octet-stream", ...times });
    res.end(body);
  } catch {
    if (thumb) return res.writeHead(404).end();
    res.writeHead(200, { "Content-Type": "text/html" }).end("<title>left</title>"); // a route of the engine
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium" });

const contexts = [];
async function open(sample, { scripts = true, width = 1280, height = 800, touch = false, setup } = {}) {
  const context = await browser.newContext({ javaScriptEnabled: scripts, viewport: { width, height }, hasTouch: touch, isMobile: touch });
  contexts.push(context);
  context.setDefaultTimeout(10000);
  if (setup) await context.addInitScript(setup);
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

// The engine request the given action makes the page send (its cache-defeating "t" left out).
async function asks(page, pattern, action) {
  const [request] = await Promise.all([page.waitForRequest((r) => pattern.test(new URL(r.url()).pathname)), action()]);
  const url = new URL(request.url());
  url.searchParams.delete("t");
  return url.pathname + url.search;
}
// A refresh of a live picture: asked for by its own name, with the browser's copy revalidated.
const refreshes = (url) => /^\/snapshot_\d_(now|thu)\.jpg$/.test(url);
// A step names the picture it starts from; the live picture's own button asks for the live picture.
const step = (command, at = "now") => `/snap.jpg?index=2${command ? "&command=" + command + "&at=" + at : ""}`;
const isStep = /^\/snap\.jpg$/;

const tests = {
  async "live site page refreshes its picture in place and steps without leaving the page"() {
    const { page, errors } = await open("site-live.html");
    await page.waitForRequest((r) => /\/snapshot_2_now\.jpg$/.test(r.url()) && r.resourceType() === "fetch", { timeout: 5000 });
    await page.waitForFunction(() => !document.getElementById("live").hidden);
    assert.equal(await page.locator("#live").isVisible(), true, "refreshed, so live");
    assert.equal(await page.locator("#datetime").isVisible(), false, "text field replaced by the pickers");
    assert.equal(await page.getAttribute("#go-prevday", "aria-keyshortcuts"), "Shift+ArrowLeft PageUp");
    const keys = [
      ["ArrowLeft", "prevsnap"], ["Shift+ArrowLeft", "prevday"], ["PageDown", "nextday"], ["Home", ""],
    ];
    for (const [key, command] of keys) {
      await page.goto(`${base}/site-live.html`);
      await page.evaluate(() => (window.stayed = true));
      assert.equal(await asks(page, isStep, () => page.keyboard.press(key)), step(command), key);
      assert.equal(await page.evaluate(() => window.stayed), true, `${key} stays on the page`);
    }
    // Nothing is newer than the live picture: Next says so and takes no step.
    await page.goto(`${base}/site-live.html`);
    assert.equal(await page.locator("#go-next .step-label").innerText(), "Newest picture");
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.evaluate(() => window.svv_site.stepping), false, "no step from the newest");
    for (const [key, expected] of [["t", "/site.html?index=2&command=modethumbs&at=now"], ["v", "/video.html?index=2"], ["i", "/index.html"]]) {
      await page.goto(`${base}/site-live.html`);
      assert.equal(await leaves(page, () => page.keyboard.press(key)), expected, key);
    }
    await page.goto(`${base}/site-live.html`);
    await page.keyboard.press("/");
    assert.equal(await page.evaluate(() => document.activeElement.id), "pick-time");
    const before = requests.length;
    await page.keyboard.press("ArrowLeft"); // typing in a field is not a shortcut
    await page.waitForTimeout(200);
    assert.equal(requests.slice(before).filter((u) => u.startsWith("/snap.jpg")).length, 0);
    assert.deepEqual(errors, []);
  },

  async "a step shows the engine's picture and the texts of the new position, and Reload keeps it"() {
    const { page, errors } = await open("site-live.html");
    // The sample engine names the history position of the sample history page.
    await page.route(/\/site\.html\?index=2&command=search/, (route) => route.fulfill({ path: path.join(dir, "site-history.html"), contentType: "text/html" }));
    assert.equal(await asks(page, isStep, () => page.click("#go-prev")), step("prevsnap"));
    await page.waitForFunction(() => document.getElementById("main").dataset.current === "20261211_093000");
    assert.match(await page.locator("#snap").getAttribute("src"), /^blob:/, "the step's own picture");
    assert.equal(await page.locator("#status").innerText(), "History");
    assert.equal(await page.locator("#live").isVisible(), false);
    assert.equal(new URL(page.url()).search, "?index=2&at=20261211_093000", "the address names the picture, for Reload and links");
    assert.equal(await page.getAttribute("#download", "href"), "snapshot_2_20261211_093000.jpg");
    assert.equal(await page.getAttribute(".site-3 a", "href"), "site.html?index=3&command=search&datetime=09%3A30%2011%2F12%2F2026",
      "the other sites at the same minute");
    assert.deepEqual(errors, []);
  },

  async "a step's time changes with its picture, before the texts that follow"() {
    const { page, errors } = await open("site-live.html");
    await page.route(/\/snap\.jpg/, (route) => route.fulfill({
      path: path.join(dir, "snap.jpg"), contentType: "image/jpeg", headers: { "X-Snapshot-Position": "20261211_093000" },
    }));
    // The texts of the new position are held back: only the picture and its time are in.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route(/\/request\.html/, async (route) => { await held; await route.fallback(); });
    await page.click("#go-prev");
    // The texts are still held back: the time can only have come with the picture.
    await page.waitForFunction(() => document.getElementById("stamp").getAttribute("datetime") === "2026-12-11T09:30:00");
    assert.match(await page.getAttribute("#snap", "src"), /^blob:/, "the step's picture, with its time");
    assert.notEqual((await page.locator("#stamp").innerText()).trim(), "", "shown readably");
    release();
    assert.deepEqual(errors, []);
  },

  async "live picture stops refreshing on a page left alone, and says so"() {
    const { page } = await open("site-live.html", { setup: () => { window.svv_idleMs = 1000; } });
    await page.waitForFunction(() => document.getElementById("note").textContent.startsWith("Refreshing paused"), null, { timeout: 8000 });
    assert.equal(await page.locator("#live").isVisible(), false, "paused, so not live");
    const before = requests.length;
    await page.waitForTimeout(2600);
    assert.equal(requests.slice(before).filter(refreshes).length, 0, "idle page still refreshes");
    // Activity wakes it up again, at once: listen before moving, or the request may come first.
    const woken = page.waitForRequest((r) => refreshes(new URL(r.url()).pathname), { timeout: 10000 });
    await page.mouse.move(10, 10);
    await woken;
    await page.waitForFunction(() => !document.getElementById("live").hidden);
  },

  async "a live picture whose refresh fails says so and is no longer called live"() {
    const { page } = await open("site-live.html");
    await page.waitForFunction(() => !document.getElementById("live").hidden);
    try {
      engine = "drop";
      await page.waitForFunction(() => document.getElementById("notice").textContent.includes("Connection lost"), null, { timeout: 8000 });
      assert.equal(await page.locator("#live").isVisible(), false);
      engine = "up"; // tried again, and live once more
      await page.waitForFunction(() => !document.getElementById("live").hidden && document.getElementById("notice").hidden, null, { timeout: 15000 });
      engine = "ended";
      await page.waitForFunction(() => document.getElementById("notice").textContent.includes("Your session has ended"), null, { timeout: 8000 });
      assert.equal(await page.locator("#live").isVisible(), false);
      assert.equal(await page.locator("#note").innerText(), "Session ended");
      const before = requests.length;
      await page.waitForTimeout(2600);
      assert.equal(requests.slice(before).length, 0, "an ended session is not asked again");
    } finally {
      engine = "up";
    }
  },

  async "a missing live picture shows no picture and no live badge"() {
    // The engine sent the blank in its place with the page...
    const missing = await open("site-missing.html");
    // ... whose own name then brings the blank too, as the engine sends it for a missing picture.
    await missing.page.route(/\/snapshot_2_now\.jpg$/, (route) => route.fulfill({ path: path.join(dir, "blank_now.jpg"), contentType: "image/jpeg" }));
    await missing.page.goto(`${base}/site-missing.html`);
    await missing.page.waitForFunction(() => document.getElementById("note").textContent === "No picture");
    assert.equal(await missing.page.locator("#live").isVisible(), false);
    // ... or with a refresh.
    const { page } = await open("site-live.html");
    await page.route(/\/snapshot_2_now\.jpg$/, (route) => route.fulfill({ path: path.join(dir, "blank_now.jpg"), contentType: "image/jpeg" }));
    await page.waitForFunction(() => document.getElementById("note").textContent === "No picture", null, { timeout: 8000 });
    assert.equal(await page.locator("#live").isVisible(), false);
    assert.equal(await page.getAttribute("#snap", "src"), "blank_now.jpg");
  },

  async "with automatic refresh off nothing claims to be live"() {
    const before = requests.length;
    const { page, errors } = await open("site-live-noscripts.html");
    await page.waitForTimeout(2600);
    // The picture the page loaded, and one question for its age: no refresh.
    assert.ok(requests.slice(before).filter(refreshes).length <= 2, "not refreshed");
    assert.equal(await page.locator("#live").isVisible(), false);
    await page.waitForFunction(() => /^automatic refresh is off/.test(document.getElementById("note").textContent));
    assert.equal(await page.locator("#refresh").isVisible(), true, "a refresh by hand is offered");
    assert.equal(await page.locator(".switch[aria-checked=false]").isVisible(), true);
    assert.equal(await page.locator(".switch[aria-checked=true]").isVisible(), false);
    assert.deepEqual(errors, []);
  },

  async "search through the pickers sends one datetime text, a time alone with Enter"() {
    const { page } = await open("site-live.html");
    await page.fill("#pick-time", "10:15");
    await page.fill("#pick-date", "2026-12-11");
    assert.equal(await asks(page, isStep, () => page.getByRole("button", { name: "Search" }).click()),
      "/snap.jpg?index=2&command=search&at=now&datetime=10%3A15+11%2F12%2F2026");
    await page.goto(`${base}/site-live.html`);
    await page.fill("#pick-time", "07:05");
    assert.equal(await asks(page, isStep, () => page.press("#pick-time", "Enter")), "/snap.jpg?index=2&command=search&at=now&datetime=07%3A05");
    assert.doesNotMatch(await page.locator("#datetime-hint").innerText(), /dd\/mm/, "the hint does not name a format the pickers do not show");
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
    assert.equal(requests.slice(before).filter(refreshes).length, 0);
    assert.equal(await page.locator("#live").isVisible(), false);
    assert.deepEqual(errors, []);
  },

  // Each starts from the picture the page shows (at), whatever another tab did to the session.
  async "without scripts every control is a plain link or form"() {
    const { page } = await open("site-thumbs-noscripts.html", { scripts: false });
    assert.equal(await page.locator("#datetime").isVisible(), true);
    assert.equal(await page.locator(".hint").isVisible(), false, "no halves to click without scripts");
    await page.fill("#datetime", "10:15 11/12/2026");
    assert.equal(
      await leaves(page, () => page.getByRole("button", { name: "Search" }).click()),
      "/site.html?index=2&command=search&at=20261211_093000&datetime=10%3A15+11%2F12%2F2026"
    );
    const links = [
      ["Previous", "/site.html?index=2&command=prevsnap&at=20261211_093000"],
      ["Next", "/site.html?index=2&command=nextsnap&at=20261211_093000"],
      ["Previous day", "/site.html?index=2&command=prevday&at=20261211_093000"],
      ["Next day", "/site.html?index=2&command=nextday&at=20261211_093000"],
      ["Live", "/site.html?index=2"],
      ["Full-size pictures", "/site.html?index=2&command=modesnaps&at=20261211_093000"],
      ["Automatic refresh", "/site.html?index=2&command=enablescripts&at=20261211_093000"],
      ["See video", "/video.html?index=2"],
      ["End session", "/logout.html"],
    ];
    for (const [name, expected] of links) {
      await page.goto(`${base}/site-thumbs-noscripts.html`);
      const link = page.getByRole(name === "Automatic refresh" ? "switch" : "link", { name, exact: true });
      assert.equal(await leaves(page, () => link.click()), expected, name);
    }
  },

  async "the picture's halves and a swipe step back and forth, and the image keeps its own menu"() {
    const { page } = await open("site-history.html", { width: 390, height: 844, touch: true });
    assert.equal(await page.locator(".hint").isVisible(), true, "the halves are pointed out");
    const box = await page.locator("#snap").boundingBox();
    // Full screen shows the picture alone.
    await page.click("#fullscreen");
    await page.waitForFunction(() => document.fullscreenElement === document.getElementById("picture"));
    await page.evaluate(() => document.exitFullscreen());
    // Nothing lies over the picture, so a right click or long press reaches the image itself.
    const hit = await page.evaluate(([x, y]) => document.elementFromPoint(x, y).id, [box.x + box.width / 2, box.y + box.height / 2]);
    assert.equal(hit, "snap");
    const y = box.y + box.height / 2;
    const history = "20261211_093000"; // the picture the sample history page shows
    assert.equal(await asks(page, isStep, () => page.mouse.click(box.x + box.width * 0.2, y)), step("prevsnap", history));
    await page.goto(`${base}/site-history.html`);
    assert.equal(await asks(page, isStep, () => page.mouse.click(box.x + box.width * 0.8, y)), step("nextsnap", history));
    // A swipe from right to left brings the next picture, like turning a page.
    await page.goto(`${base}/site-history.html`);
    const cdp = await page.context().newCDPSession(page);
    const touch = (type, x) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : [{ x, y }] });
    assert.equal(await asks(page, isStep, async () => {
      await touch("touchStart", box.x + box.width * 0.8);
      for (const f of [0.65, 0.5, 0.35, 0.2]) await touch("touchMove", box.x + box.width * f);
      await touch("touchEnd");
    }), step("nextsnap", history));
  },

  async "index tiles refresh from the live pictures, show their age, and stop when the session has ended"() {
    const { page, errors } = await open("index.html", { setup: () => { window.svv_tileRefreshMs = 500; } });
    const tileNames = () => page.evaluate(() => window.svv_index.tiles.map((tile) => tile.name));
    assert.deepEqual(await tileNames(), [1, 2, 3, 4].map((n) => `thumbs/snapshot_${n}_thu.jpg`), "the tiles: the live thumbnails");
    await page.waitForRequest((r) => /\/thumbs\/snapshot_3_thu\.jpg$/.test(r.url()) && r.resourceType() === "fetch");
    await page.waitForFunction(() => document.querySelector(".age").textContent.startsWith("Live"));
    try {
      engine = "ended";
      await page.waitForFunction(() => document.getElementById("notice").textContent.includes("Your session has ended"));
      assert.doesNotMatch(await page.locator(".age").first().innerText(), /^Live/);
    } finally {
      engine = "up";
    }
    assert.deepEqual(errors, []);
    // Without a live thumbnail a tile falls back to the live picture by its name in the session's mode,
    // which the site page notes: the live thumbnail in thumbs mode.
    const fallbacks = () => page.evaluate(() => window.svv_index.tiles.map((tile) => tile.fallback));
    assert.equal((await fallbacks())[0], "snapshot_1_now.jpg");
    await page.evaluate(() => localStorage.setItem("sentrovel.view", JSON.stringify({ session: "s1", thumbs: true })));
    await page.context().addCookies([{ name: "IDHTTPSESSIONID", value: "s1", url: base }]);
    await page.goto(`${base}/index.html`);
    assert.equal((await fallbacks())[0], "snapshot_1_thu.jpg");
  },

  async "index and video pages link on the engine's routes"() {
    const { page } = await open("index.html", { scripts: false });
    assert.equal(
      await leaves(page, () => page.getByRole("switch", { name: "Automatic refresh" }).click()),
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

  async "a video that cannot be reached says so, one that plays is live"() {
    const { page } = await open("video-unreachable.html");
    await page.waitForFunction(() => !document.getElementById("notice").hidden);
    assert.match(await page.locator("#notice").innerText(), /cannot be reached/);
    assert.equal(await page.locator("#live").isVisible(), false);
    await page.goto(`${base}/video.html`);
    await page.waitForFunction(() => !document.getElementById("live").hidden);
    assert.equal(await page.locator("#notice").isVisible(), false);
  },

  async "the session-ended page shows only the way back that works and never links to itself"() {
    const ways = [
      ["logout.html", {}, [], "way-central"],
      ["logout.html", { way: "central", central: "http://192.0.2.5:8099" }, ["http://192.0.2.5:8099/"], "way-central"],
      ["logout-password.html", { way: "password" }, [`${base}/`], "way-password"],
    ];
    for (const [sample, arrival, links, shown] of ways) {
      const { page } = await open(sample, { setup: `localStorage.setItem("sentrovel.arrival", ${JSON.stringify(JSON.stringify(arrival))})` });
      const hrefs = await page.locator("main a:visible").evaluateAll((all) => all.map((a) => a.href));
      assert.deepEqual(hrefs, links, `${sample} ${JSON.stringify(arrival)}`);
      assert.ok(!hrefs.includes(page.url()), "never this page again");
      assert.deepEqual(await page.locator(".ways li:visible").evaluateAll((all) => all.map((li) => li.id)), [shown], sample);
      assert.match(await page.locator("#address").textContent(), new RegExp(`^${base}/$`));
    }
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
      await page.waitForLoadState("networkidle"); // its icon too, before the logout page is all there is
      // In the dark theme and in the light one a browser may prefer.
      for (const [scheme, background] of [["dark", "rgb(11, 17, 32)"], ["light", "rgb(241, 245, 249)"]]) {
        await page.emulateMedia({ colorScheme: scheme });
        await context.route(/\/(?!logout\.html$)[^/]*$/, (route) => {
          refused.push(new URL(route.request().url()).pathname);
          route.fulfill({ status: 200, contentType: "text/html", body: logoutPage });
        });
        await page.goto(`${base}/logout.html`);
        const alone = await look(page);
        assert.deepEqual(refused, [], "the logout page asks for more than itself");
        assert.equal(alone["body"]["background-color"], background, `the logout page is styled (${scheme})`);
        for (const sample of ["index.html", "video.html", "site-live.html"]) {
          const before = requests.length;
          await context.unrouteAll();
          await page.goto(`${base}/${sample}`);
          for (const shared of ["/sentrovel.css", "/sentrovel-icons.svg", "/sentrovel.js"])
            assert.ok(requests.slice(before).includes(shared), `${sample} takes ${shared}`);
          const styled = await look(page);
          for (const part of Object.keys(alone))
            assert.deepEqual(alone[part], styled[part], `${part} of the logout page and ${sample} at ${width}px, ${scheme}`);
        }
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
          (n) => !n.ignored && ["link", "button", "switch", "textbox", "image", "InputTime", "Date"].includes(n.role?.value) && !n.name?.value
        );
        assert.deepEqual(unnamed.map((n) => n.role.value), [], `${sample} at ${width}px: controls without a name`);
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
        assert.equal(overflow, false, `${sample} at ${width}px scrolls sideways`);
        const small = await page.evaluate(() => [...document.querySelectorAll("a, button, input:not([type=hidden])")]
          .filter((e) => e.offsetParent && !e.closest(".address") && !e.matches(".skip"))
          .map((e) => [e.id || e.className || e.tagName, e.getBoundingClientRect()])
          .filter(([, box]) => box.width < 44 || box.height < 44)
          .map(([name, box]) => `${name} ${Math.round(box.width)}x${Math.round(box.height)}`));
        assert.deepEqual(small, [], `${sample} at ${width}px: touch targets under 44 px`);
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
    engine = "up";
    await Promise.all(contexts.splice(0).map((c) => c.close()));
  }
}
await browser.close();
server.close();
process.exit(failed ? 1 : 0);
