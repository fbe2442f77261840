// A remote viewer on the engine's HTTPS port in the system's Chromium, which trusts the
// certificate the installation made for itself (and only it): without that trust the browser
// refuses the port; with it the index and a site's snapshot step are served as over plain HTTP,
// the session cookie is Secure and out of the pages' scripts' reach, and the page is a secure
// context. Screenshots go to the artifacts folder. Exits non-zero on the first failure.
//   node tests/browser/https.mjs --engine build/sentrovel --monitor-sim build/monitor-sim \
//        --artifacts build/test-artifacts/browser/https
import { createHash, X509Certificate } from "node:crypto";
import { readFileSync } from "node:fs";
import path from "node:path";
import assert from "node:assert/strict";
import { chromiumOptions, runWalk, shot, startWalk } from "./harness.mjs";
import { account, signedIn, startInstallation } from "./installation.mjs";

const { options, sandbox, artifacts, children, chromium } = startWalk("https");
let browser;

const yesterday = new Date(Date.now() - 86400000).toISOString().slice(0, 10).replaceAll("-", "");

// The base64 SHA-256 of the certificate's public key, as Chromium's trust flag takes it.
function publicKeyHash(certificateFile) {
  const key = new X509Certificate(readFileSync(certificateFile)).publicKey.export({ type: "spki", format: "der" });
  return createHash("sha256").update(key).digest("base64");
}

async function run() {
  const installation = await startInstallation(children, {
    engine: options.engine, monitorSim: options["monitor-sim"], sandbox, https: true, env: { TZ: "UTC" },
    fills: [{ site: 1, newest: `${yesterday}_120000`, count: 2 }],
  });
  const { httpsBase, folders } = installation;

  // A browser that was never told of the certificate refuses the port.
  browser = await chromium.launch(chromiumOptions);
  const stranger = await browser.newPage();
  await assert.rejects(stranger.goto(`${httpsBase}/index.html`), /ERR_CERT_AUTHORITY_INVALID/);
  await browser.close();

  browser = await chromium.launch({
    ...chromiumOptions,
    args: [...chromiumOptions.args, `--ignore-certificate-errors-spki-list=${publicKeyHash(installation.certificate)}`],
  });
  const context = await browser.newContext({ ...signedIn, viewport: { width: 1280, height: 900 } });
  context.setDefaultTimeout(15000);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));

  await page.goto(`${httpsBase}/index.html?user=${account.username}`);
  await shot(page, artifacts, "1-index-over-https");
  assert.equal(await page.title(), "Direct video surveillance");
  assert.equal(await page.locator(".user strong").innerText(), account.username);
  assert.equal(await page.evaluate(() => window.isSecureContext && location.protocol), "https:");
  const [cookie, ...others] = await context.cookies();
  assert.equal(others.length, 0, "one cookie");
  assert.equal(cookie.name, "IDHTTPSESSIONID");
  assert.ok(cookie.secure, "the session cookie is Secure");
  assert.ok(cookie.httpOnly, "the session cookie is HttpOnly");
  assert.ok(!(await page.evaluate(() => document.cookie)).includes("IDHTTPSESSIONID"), "scripts do not see it");

  // A site, then a step back from its live picture to the newest stored snapshot.
  await page.goto(`${httpsBase}/site.html?index=1`);
  await page.waitForFunction(() => window.svv_site && !window.svv_site.stepping);
  await page.click("#go-prev");
  const newest = `${yesterday}_120000`;
  await page.waitForFunction((stamp) => document.getElementById("main").getAttribute("data-current") === stamp &&
    !window.svv_site.stepping && document.getElementById("snap").complete, newest);
  await shot(page, artifacts, "2-site-previous-over-https");
  assert.equal(await page.locator("#status").textContent(), "History");
  const shown = await page.locator("#snap").evaluate(async (image) =>
    [...new Uint8Array(await (await fetch(image.src)).arrayBuffer())]);
  assert.ok(Buffer.from(shown).equals(readFileSync(path.join(folders.snaps, `snapshot_1_${newest}.jpg`))),
    "the picture shown is the stored snapshot");
  assert.deepEqual(errors, [], "no script errors on the pages");
}

await runWalk(async () => {
  await run();
  return `HTTPS walk passed; screenshots in ${artifacts}`;
}, { browser: () => browser, children, sandbox });
