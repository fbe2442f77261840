// A remote viewer watching a site's video over the engine's HTTPS port in the system's Chromium,
// which trusts the installation's own certificate: the video page gives the video through the
// engine (never the component's plain http:// port inside an encrypted page), Chromium loads
// nothing over plain HTTP and reports no mixed content, and the pictures arrive and move.
//   node tests/browser/video.mjs --engine build/sentrovel --monitor-sim build/monitor-sim \
//        --artifacts build/test-artifacts/browser/video
import { createHash, X509Certificate } from "node:crypto";
import { readFileSync } from "node:fs";
import path from "node:path";
import assert from "node:assert/strict";
import { chromiumOptions, runWalk, shot, startWalk } from "./harness.mjs";
import { signedIn, startInstallation, takeDrawnPicturesAsLive } from "./installation.mjs";

const { options, sandbox, artifacts, children, chromium } = startWalk("video");
let browser;

function publicKeyHash(certificateFile) {
  const key = new X509Certificate(readFileSync(certificateFile)).publicKey.export({ type: "spki", format: "der" });
  return createHash("sha256").update(key).digest("base64");
}

async function run() {
  const installation = await startInstallation(children, {
    engine: options.engine, monitorSim: options["monitor-sim"], sandbox, https: true, video: true, sites: 1,
  });
  browser = await chromium.launch({
    ...chromiumOptions,
    args: [...chromiumOptions.args, `--ignore-certificate-errors-spki-list=${publicKeyHash(installation.certificate)}`],
  });
  const context = await browser.newContext({ ...signedIn, viewport: { width: 1280, height: 900 } });
  context.setDefaultTimeout(20000);
  await takeDrawnPicturesAsLive(context);
  const page = await context.newPage();
  const plainRequests = [], mixedContent = [], errors = [];
  page.on("request", (request) => { if (!/^(https|data|blob):/.test(request.url())) plainRequests.push(request.url()); });
  page.on("console", (message) => { if (/mixed content/i.test(message.text())) mixedContent.push(message.text()); });
  page.on("pageerror", (error) => errors.push(error.message));

  await page.goto(`${installation.httpsBase}/video.html?index=1`);
  assert.equal(await page.locator("#video").getAttribute("src"), "video.mjpg?index=1");
  assert.ok((await page.locator("#video").evaluate((image) => image.src)).startsWith("https://"));
  await page.waitForFunction(() => document.getElementById("video").naturalWidth === 640);
  await shot(page, artifacts, "1-video-over-https");
  assert.ok(await page.locator("#notice").isHidden(), "no 'cannot be reached' notice");
  // Should it be shown, it blames the way the video comes: through the installation, not straight.
  assert.match(await page.locator("#notice-why").textContent(), /^It comes through this installation/);

  // The pictures move: the stream read as the page's own script would, its frames numbered by the component.
  const stream = await page.evaluate(async () => {
    const response = await fetch("video.mjpg?index=1");
    const reader = response.body.getReader();
    const decoder = new TextDecoder("latin1");
    let text = "";
    const frames = new Set();
    while (frames.size < 3) {
      const { value, done } = await reader.read();
      if (done) break;
      text += decoder.decode(value, { stream: true });
      for (const found of text.matchAll(/frame (\d+)/g)) frames.add(found[1]);
      text = text.slice(-64);
    }
    await reader.cancel();
    return { status: response.status, type: response.headers.get("content-type"), frames: frames.size };
  });
  assert.equal(stream.status, 200);
  assert.equal(stream.type, "multipart/x-mixed-replace; boundary=sentrovelframe");
  assert.ok(stream.frames >= 3, `pictures move (${stream.frames} frames)`);

  assert.deepEqual(plainRequests, [], "nothing loaded over plain HTTP");
  assert.deepEqual(mixedContent, [], "Chromium reports no mixed content");
  assert.deepEqual(errors, [], "no script errors on the page");
}

await runWalk(async () => {
  await run();
  return `video walk passed; screenshots in ${artifacts}`;
}, { browser: () => browser, children, sandbox });
