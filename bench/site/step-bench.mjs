// One step through a site's snapshots ("Previous"), as a remote viewer on a slow link sees it: Chromium
// with its network emulated at 1.6 Mbit/s each way and 150 ms latency, against the real engine. Three
// tabs take their steps in turn: "today", the templates of HTML/ this work started from (taken from git
// for this run only) with the browser's cache off, as the engine then sent no validators; "reference",
// the same templates with the validators the engine sends now; and "new", the templates of HTML/. For
// each it prints the bytes a step costs after the first page and the time from the click to the new
// picture painted (the browser's element timing), then the new against today and against the targets:
// a step costs the picture plus at most 2 KB, and paints in at most half of today's time. The bytes
// of the new page's days at a glance (its calendar and its strip of neighbours' thumbnails, fetched
// after the picture is painted) are printed beside them, apart from the step's own.
// Then the index left open: four sites whose cameras write a new live picture every --camera seconds,
// the index of --index-reference (the templates the work on a light index started from, which fetch
// every tile's full picture anew every few seconds) and the new one, each open in a tab for
// --index-seconds, every byte over the wire counted and scaled to an hour; the target: the new index
// at most a tenth of those full refreshes.
//   node bench/site/step-bench.mjs --engine build/sentrovel --monitor-sim build/monitor-sim
//        [--reference <git revision>] [--steps 12] [--index-reference <git revision>] [--index-seconds 60] [--camera 20]
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import { copyFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, renameSync, statSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.resolve(here, "..", "..");
const browserTests = path.join(source, "tests", "browser");
const { Children, chromiumOptions, runWalk } = await import(path.join(browserTests, "harness.mjs"));
const { signedIn, startInstallation } = await import(path.join(browserTests, "installation.mjs"));
const { chromium } = createRequire(path.join(browserTests, "package.json"))("playwright-core");

const { values: options } = parseArgs({
  options: {
    engine: { type: "string" },
    "monitor-sim": { type: "string" },
    // The commit of main this work on the site started from.
    reference: { type: "string", default: "49cedec" },
    steps: { type: "string", default: "12" },
    "index-reference": { type: "string", default: "fecac7f" },
    "index-seconds": { type: "string", default: "60" },
    camera: { type: "string", default: "20" },
  },
});
for (const name of ["engine", "monitor-sim"]) assert.ok(options[name], `--${name} is required`);
const steps = Number(options.steps);
const link = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8 };
const budget = 2 * 1024;
// The page's days at a glance, not the step: asked for after the picture is painted.
const isGlance = (url) => /\/timeline\.json|\/thumbs\//.test(new URL(url).pathname);

const work = mkdtempSync(path.join(os.tmpdir(), "sentrovel-step-bench-"));
const children = new Children();
let browser;

// An application folder of its own per template set: the program finds HTML/ beside itself.
function appFolder(name, fillHtml) {
  const folder = path.join(work, name, "app");
  mkdirSync(path.join(folder, "HTML"), { recursive: true });
  copyFileSync(options.engine, path.join(folder, "sentrovel"));
  execFileSync("chmod", ["+x", path.join(folder, "sentrovel")]);
  fillHtml(path.join(folder, "HTML"));
  return folder;
}

function htmlOf(revision) {
  return (into) => {
    const archive = execFileSync("git", ["-C", source, "archive", revision, "HTML"]);
    execFileSync("tar", ["-x", "--strip-components=1", "-C", into], { input: archive });
  };
}
const referenceHtml = htmlOf(options.reference);

// Records, in the page, when a click happened and when the picture (#snap) was next painted, by the
// browser's element timing. Kept in sessionStorage, so a step that loads a new page keeps them.
function recorder() {
  const now = () => performance.timeOrigin + performance.now();
  addEventListener("click", () => sessionStorage.setItem("bench.click", String(now())), true);
  new MutationObserver(() => {
    const picture = document.getElementById("snap");
    if (picture && !picture.hasAttribute("elementtiming")) picture.setAttribute("elementtiming", "snap");
  }).observe(document, { childList: true, subtree: true });
  new PerformanceObserver((list) => {
    const paints = JSON.parse(sessionStorage.getItem("bench.paints") || "[]");
    for (const entry of list.getEntries()) paints.push(performance.timeOrigin + entry.renderTime);
    sessionStorage.setItem("bench.paints", JSON.stringify(paints));
  }).observe({ type: "element", buffered: true });
}

// Every response of the page, from the browser's own network log: when it was asked for and the
// bytes that came over the wire for it (head and body).
async function networkLog(page, cache) {
  const cdp = await page.context().newCDPSession(page);
  const requests = new Map();
  let pending = 0, lastChange = Date.now();
  cdp.on("Network.requestWillBeSent", ({ requestId, request, wallTime }) => {
    if (!requests.has(requestId)) pending++;
    requests.set(requestId, { url: request.url, at: wallTime * 1000, bytes: 0, done: false });
    lastChange = Date.now();
  });
  const finish = ({ requestId, encodedDataLength }) => {
    const entry = requests.get(requestId);
    if (!entry || entry.done) return;
    entry.done = true;
    entry.bytes = encodedDataLength ?? 0;
    pending--;
    lastChange = Date.now();
  };
  cdp.on("Network.loadingFinished", finish);
  cdp.on("Network.loadingFailed", (event) => finish({ requestId: event.requestId, encodedDataLength: 0 }));
  await cdp.send("Network.enable");
  await cdp.send("Network.setCacheDisabled", { cacheDisabled: !cache });
  await cdp.send("Network.emulateNetworkConditions", link);
  return {
    since: (time) => [...requests.values()].filter((entry) => entry.at >= time - 5),
    quiet: async (ms = 600) => {
      const deadline = Date.now() + 30000;
      while (pending > 0 || Date.now() - lastChange < ms) {
        if (Date.now() > deadline) throw new Error("the page never went quiet");
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
  };
}

// An installation with the given templates and a browser tab on one of its site's stored snapshots.
async function prepare(name, html, { cache }) {
  const sandbox = path.join(work, name);
  const day = new Date(Date.now() - 86400000).toISOString().slice(0, 10).replaceAll("-", "");
  const installation = await startInstallation(children, {
    engine: path.join(appFolder(name, html), "sentrovel"), monitorSim: options["monitor-sim"], sandbox,
    fills: [{ site: 1, newest: `${day}_180000`, count: steps + 4, every: 60 }], sites: 1, env: { TZ: "UTC" },
  });
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 }, ...signedIn });
  context.setDefaultTimeout(30000);
  await context.addInitScript(recorder);
  const page = await context.newPage();
  const network = await networkLog(page, cache);

  await page.goto(`${installation.base}/site.html?index=1`);
  await network.quiet();
  // The first step leaves the live picture, whose page refreshes it; the steps measured are between stored ones.
  await page.click("#go-prev");
  await page.waitForFunction(() => document.readyState === "complete" && document.getElementById("main")?.dataset.current !== "now");
  await network.quiet();
  return { name, installation, page, network, results: [] };
}

// One step back, measured.
async function step({ name, installation, page, network, results }) {
  const before = await page.evaluate(() => {
    sessionStorage.removeItem("bench.paints");
    return document.getElementById("main").dataset.current;
  });
  await page.click("#go-prev");
  // A new page, or the same one with a new position: either way the position changes.
  await page.waitForFunction((old) => document.readyState === "complete" &&
    document.getElementById("main")?.dataset.current !== old && sessionStorage.getItem("bench.paints"), before);
  await network.quiet();
  const { click, paints, current } = await page.evaluate(() => ({
    click: Number(sessionStorage.getItem("bench.click")),
    paints: JSON.parse(sessionStorage.getItem("bench.paints") || "[]"),
    current: document.getElementById("main").dataset.current,
  }));
  const painted = paints.find((at) => at > click);
  assert.ok(painted, `${name}: step ${results.length + 1} painted no picture`);
  const responses = network.since(click);
  const picture = statSync(path.join(installation.folders.snaps, `snapshot_1_${current}.jpg`)).size;
  const sum = (entries) => entries.reduce((total, entry) => total + entry.bytes, 0);
  const stepping = responses.filter((entry) => !isGlance(entry.url));
  results.push({ ms: painted - click, bytes: sum(stepping), requests: stepping.length, picture, current,
    glance: sum(responses.filter((entry) => isGlance(entry.url))) });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function report(name, results) {
  const ms = median(results.map((r) => r.ms));
  const bytes = median(results.map((r) => r.bytes));
  const over = median(results.map((r) => r.bytes - r.picture));
  const requests = median(results.map((r) => r.requests));
  console.log(`${name.padEnd(10)} click to picture painted: median ${ms.toFixed(0)} ms (${results.map((r) => r.ms.toFixed(0)).join(", ")})`);
  console.log(`${"".padEnd(10)} bytes per step: median ${bytes} = picture + ${over} (${requests} requests)`);
  const glance = median(results.map((r) => r.glance));
  if (glance) console.log(`${"".padEnd(10)} and the days at a glance after it: median ${glance} bytes`);
  return { ms, over };
}

// The cameras of an installation at work: each live picture, full and thumbnail, written anew (the
// same picture with a few bytes after its end, so it is another version and still a picture).
function cameras(folders) {
  const pictures = [];
  for (let site = 1; site <= 4; site++)
    for (const kind of ["now", "thu"]) {
      const file = path.join(folders.web, `snapshot_${site}_${kind}.jpg`);
      pictures.push({ file, bytes: readFileSync(file) });
    }
  let round = 0;
  const write = () => {
    round++;
    try {
      for (const { file, bytes } of pictures) {
        writeFileSync(file + ".new", Buffer.concat([bytes, Buffer.from(` ${round}`)]));
        renameSync(file + ".new", file);
      }
    } catch {
      clearInterval(timer); // the run ended and its folders are gone
    }
  };
  const timer = setInterval(write, Number(options.camera) * 1000);
  timer.unref();
  return { stop: () => clearInterval(timer) };
}

// An index of four sites open in a tab: every response over the wire while it stays open.
async function openIndex(name, html, { cache }) {
  const sandbox = path.join(work, `${name}-index`);
  const installation = await startInstallation(children, {
    engine: path.join(appFolder(`${name}-index`, html), "sentrovel"), monitorSim: options["monitor-sim"], sandbox,
    sites: 4, names: ["Front gate", "Loading bay", "Hall", "Roof"], env: { TZ: "UTC" },
  });
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 }, ...signedIn });
  const page = await context.newPage();
  const network = await networkLog(page, cache);
  await page.goto(`${installation.base}/index.html`);
  await network.quiet();
  return { name, network, camera: cameras(installation.folders) };
}

async function indexHour(html) {
  const seconds = Number(options["index-seconds"]);
  const runs = [
    await openIndex("today", htmlOf(options["index-reference"]), { cache: true }),
    await openIndex("new", html, { cache: true }),
  ];
  const start = Date.now() + 1000;
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000 + 1000));
  console.log(`the index open ${seconds} s, cameras writing every ${options.camera} s, scaled to an hour ` +
    `(today: the templates of ${options["index-reference"]}):`);
  const hourly = {};
  for (const run of runs) {
    run.camera.stop();
    const entries = run.network.since(start);
    const bytes = entries.reduce((sum, entry) => sum + entry.bytes, 0);
    hourly[run.name] = (bytes * 3600) / seconds;
    console.log(`${run.name.padEnd(10)} ${(hourly[run.name] / 1e6).toFixed(2)} MB an hour (${entries.length} requests in ${seconds} s)`);
  }
  const ratio = hourly.new / hourly.today;
  console.log(`new / today: index bytes ${ratio.toFixed(3)} (target at most 0.10)`);
  return ratio;
}

await runWalk(async () => {
  browser = await chromium.launch(chromiumOptions);
  console.log(`a "Previous" step, ${steps} times, on ${link.downloadThroughput * 8 / 1e6} Mbit/s with ${link.latency} ms latency`);
  console.log(`reference: the templates of ${options.reference}; new: those of HTML/`);
  const newHtml = (into) => cpSync(path.join(source, "HTML"), into, { recursive: true });
  // The engine this work started from sent no validators, so the browser fetched every file of a page again:
  // today's site is the reference templates with the browser's cache off.
  const runs = [
    await prepare("today", referenceHtml, { cache: false }),
    await prepare("reference", referenceHtml, { cache: true }),
    await prepare("new", newHtml, { cache: true }),
  ];
  // Step by step in turn, so a machine busy for a while slows all three alike.
  for (let i = 0; i < steps; i++) for (const run of runs) await step(run);
  const [today, reference, renewed] = runs.map((run) => run.results);
  for (const run of [reference, renewed])
    assert.deepEqual(run.map((r) => r.current), today.map((r) => r.current), "every run walked the same snapshots");
  const before = report("today", today);
  const old = report("reference", reference);
  const after = report("new", renewed);
  const ratio = after.ms / before.ms;
  console.log(`new / today: time ${ratio.toFixed(2)} (target at most 0.50); bytes beyond the picture ${after.over} ` +
    `(target at most ${budget}); new / reference: time ${(after.ms / old.ms).toFixed(2)}`);
  const index = await indexHour(newHtml);
  return ratio <= 0.5 && after.over <= budget && index <= 0.1 ? "targets met" : "targets NOT met";
}, { browser: () => browser, children, sandbox: work });
