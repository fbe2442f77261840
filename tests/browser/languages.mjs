// Every word in the viewer's language, in the system's Chromium against the real engine. With French
// chosen, the index, a site's live and stored pictures, a search before the first picture, the video
// and the session-ended page, at phone and laptop size, carry lang="fr-FR", come in UTF-8, and show
// no English text of the built-in language that French words differently, also none the pages' script
// writes (the tiles' ages, the hints); axe-core finds nothing serious on them. Then a Cyrillic language
// file written in code page 1251 (tests/browser/fixtures) beside a copy of the engine: its texts and a
// Cyrillic site name are shown as written, under lang="ru-RU". Screenshots go to the artifacts folder.
//   node tests/browser/languages.mjs --engine build/sentrovel --monitor-sim build/monitor-sim \
//        --artifacts build/test-artifacts/browser/languages
import { readFileSync } from "node:fs";
import path from "node:path";
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { accessibilityProblems, chromiumOptions, runWalk, shot, startWalk, until } from "./harness.mjs";
import { signedIn, startInstallation, takeDrawnPicturesAsLive } from "./installation.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const { options, sandbox, artifacts, children, chromium } = startWalk("languages");
const sizes = [["phone", { width: 390, height: 844 }], ["laptop", { width: 1366, height: 768 }]];
let browser;

// A language's constants, name to text: the built-in list (UTF-8) or a language file of its code page.
function constants(file, encoding) {
  const text = new TextDecoder(encoding).decode(readFileSync(file));
  return new Map(text.split(/\r?\n/).map((line) => line.match(/^(svb_HTML_\w+)=(.*)$/)).filter(Boolean)
    .map((m) => [m[1], m[2]]));
}
const english = constants(path.join(here, "..", "..", "src", "lang", "DefaultConstants.txt"), "utf-8");
const french = constants(path.join(here, "..", "..", "translations", "French.lng"), "windows-1252");

// The English words a French page must not show: the pieces around "%1" (and between the commas of a
// list, the month names say) of every text French words differently, long enough to be words rather
// than a unit ("s").
const englishOnly = [...english].filter(([name, text]) => french.get(name) !== text)
  .flatMap(([name, text]) => text.split(/%1|,/).map((piece) => piece.trim()).filter((piece) => piece.length > 3)
    .map((piece) => ({ name, piece })));

// Everything of the page a viewer reads or hears: the shown text, the title, and the names and hints
// that only assistive technology and tooltips give.
function readable(page) {
  return page.evaluate(() => [document.title, document.body.innerText,
    ...[...document.querySelectorAll("[aria-label], [title], [alt], [placeholder]")].flatMap((e) =>
      ["aria-label", "title", "alt", "placeholder"].map((name) => e.getAttribute(name) || ""))].join("\n"));
}

async function checkLanguage(page, response, what, tag) {
  assert.equal(response.headers()["content-type"], "text/html; charset=utf-8", `${what}: the character set sent`);
  assert.equal(await page.evaluate(() => document.characterSet), "UTF-8", `${what}: the character set read`);
  assert.equal(await page.getAttribute("html", "lang"), tag, `${what}: lang`);
}

async function noEnglish(page, what) {
  const text = await readable(page);
  const left = englishOnly.filter(({ piece }) => text.includes(piece)).map(({ name, piece }) => `${name}: "${piece}"`);
  assert.deepEqual(left, [], `${what}: English left`);
  const serious = (await accessibilityProblems(page, what)).filter((p) => p.impact === "serious" || p.impact === "critical");
  assert.deepEqual(serious.map((p) => p.line), [], `${what}: accessibility`);
}

async function frenchWalk() {
  const day = new Date(Date.now() - 86400000).toISOString().slice(0, 10).replaceAll("-", "");
  const installation = await startInstallation(children, {
    engine: options.engine, monitorSim: options["monitor-sim"], sandbox: path.join(sandbox, "fr"),
    fills: [{ site: 1, newest: `${day}_180000`, count: 3, every: 3600 }], env: { TZ: "UTC" },
    names: ["Portail", "Quai de chargement"], language: 1036,
  });
  const at = (target) => `${installation.base}/${target}`;
  for (const [size, viewport] of sizes) {
    // A browser of another language: the pages speak the engine's.
    const context = await browser.newContext({ viewport, locale: "en-US", ...signedIn });
    context.setDefaultTimeout(15000);
    await takeDrawnPicturesAsLive(context);
    const page = await context.newPage();
    const visit = async (name, target, ready) => {
      const response = await page.goto(at(target));
      await until(`${name} ready`, () => page.evaluate(ready));
      await checkLanguage(page, response, `${name} (${size})`, "fr-FR");
      await noEnglish(page, `${name} (${size})`);
      await shot(page, artifacts, `fr-${name}-${size}`);
    };
    await visit("index", "index.html", () => [...document.querySelectorAll(".cards .age")].slice(0, 2)
      .every((age) => /^En direct, il y a \d+ s$/.test(age.textContent)));
    await visit("site-live", "site.html?index=1", () => window.svv_site && !window.svv_site.stepping &&
      document.getElementById("datetime-hint").textContent !== "" && !document.getElementById("live").hidden);
    await visit("site-stored", "site.html?index=1&command=prevsnap", () => window.svv_site &&
      document.getElementById("status").textContent === "Historique");
    // A search before the first picture says where it landed, in French.
    await visit("site-search-before", `site.html?index=1&command=search&datetime=${encodeURIComponent("00:00 01/01/2020")}`,
      () => window.svv_site && !window.svv_site.stepping);
    assert.equal(await page.locator("#status").textContent(), french.get("svb_HTML_SearchOldestShown"));
    // The calendar's month and weekdays are the language's own words, whatever the browser speaks.
    const months = french.get("svb_HTML_MonthNames").split(","), weekdays = french.get("svb_HTML_WeekdayNames").split(",");
    await until("the calendar", () => page.locator("#calendar tbody button").count());
    const [year, month, date] = [day.slice(0, 4), months[+day.slice(4, 6) - 1], +day.slice(6, 8)];
    assert.equal(await page.locator("#month-name").textContent(), `${month} ${year}`, "the month of the oldest picture");
    assert.deepEqual(await page.locator("#weekdays th .sr-only").allTextContents(), weekdays);
    assert.deepEqual(await page.locator("#weekdays th span[aria-hidden]").allTextContents(), weekdays.map((d) => d[0].toUpperCase()));
    assert.ok((await page.locator("#stamp").textContent()).startsWith(`${date} ${month} ${year}`), "the picture's time");
    await visit("video", "video.html?index=1", () => document.readyState === "complete");
    assert.equal(await page.locator("#notice-why").textContent(), french.get("svb_HTML_VideoUnreachableWhy"),
      "the video linked straight: the words for that way");
    // An address that names nothing is answered in French too.
    const missing = await page.goto(at("nothing-here.html"));
    assert.equal(missing.status(), 404);
    assert.equal(missing.headers()["content-type"], "text/html; charset=utf-8");
    assert.equal(await page.locator("body").innerText(), french.get("svb_HTML_NotFound").replace("%1", "/nothing-here.html"));
    await visit("logout", "logout.html", () => document.readyState === "complete");
    assert.ok(await page.locator("#way-password").isVisible(), "accounts admit here: the way by name and password");
    assert.equal(await page.locator("#way-central").isVisible(), false, "and not the central server's");
    await context.close();
  }
}

async function cyrillicWalk() {
  const installation = await startInstallation(children, {
    engine: options.engine, monitorSim: options["monitor-sim"], sandbox: path.join(sandbox, "ru"), sites: 1,
    names: ["Ворота"], language: 1049, languageFiles: [path.join(here, "fixtures", "Russian-1251.lng")],
  });
  const context = await browser.newContext({ viewport: sizes[1][1], ...signedIn });
  context.setDefaultTimeout(15000);
  await takeDrawnPicturesAsLive(context);
  const page = await context.newPage();
  let response = await page.goto(`${installation.base}/site.html?index=1`);
  await page.waitForFunction(() => window.svv_site && !document.getElementById("live").hidden);
  await checkLanguage(page, response, "the Cyrillic site page", "ru-RU");
  assert.equal(await page.title(), "Ворота - Видеонаблюдение");
  assert.equal(await page.locator("#site-title").innerText(), "Ворота");
  assert.equal(await page.locator("#status").innerText(), "Последний снимок");
  assert.equal(await page.locator("#live").innerText(), "Сейчас");
  assert.match(await page.locator("#download").innerText(), /Скачать/);
  assert.equal(await page.locator(".side nav").getAttribute("aria-label"), "Объекты");
  await shot(page, artifacts, "ru-site-laptop");
  response = await page.goto(`${installation.base}/index.html`);
  await checkLanguage(page, response, "the Cyrillic index", "ru-RU");
  await until("the tile's age in Russian", async () => /^Сейчас, \d+ с назад$/.test(await page.locator(".cards .age").first().innerText()));
  await shot(page, artifacts, "ru-index-laptop");
  await context.close();
}

await runWalk(async () => {
  browser = await chromium.launch(chromiumOptions);
  await frenchWalk();
  await cyrillicWalk();
  return "languages walk passed";
}, { browser: () => browser, children, sandbox });
