// What the browser walks share: a free loopback port, waiting for a condition, child
// processes that end with the walk, screenshots kept in an artifacts folder, and the
// clean-up that follows a walk whatever happened in it.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import assert from "node:assert/strict";

const here = path.dirname(fileURLToPath(import.meta.url));

// What a walk of the engine and monitor-sim starts from: its command line, a sandbox and an
// artifacts folder of its own, the children it starts, and the browser's driver.
export function startWalk(name) {
  const { values: options } = parseArgs({
    options: {
      engine: { type: "string" },
      "monitor-sim": { type: "string" },
      artifacts: { type: "string", default: path.join(os.tmpdir(), "sentrovel-browser-artifacts", name) },
    },
  });
  for (const program of ["engine", "monitor-sim"]) assert.ok(options[program], `--${program} is required`);
  const sandbox = mkdtempSync(path.join(os.tmpdir(), `sentrovel-${name}-`));
  const artifacts = path.resolve(options.artifacts);
  mkdirSync(artifacts, { recursive: true });
  const { chromium } = createRequire(path.join(here, "package.json"))("playwright-core");
  return { options, sandbox, artifacts, children: new Children(), chromium };
}

export const chromiumOptions = {
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"],
};

export function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.on("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

export function portOpen(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.on("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.on("error", () => resolve(false));
  });
}

export async function until(what, condition, limitMs = 15000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await condition().catch(() => undefined);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Long-running helpers of one walk; stopAll ends exactly these, by their process ids.
export class Children {
  #children = [];

  start(name, file, args, env = {}) {
    const child = spawn(file, args, { env: { ...process.env, ...env }, stdio: ["ignore", "ignore", "pipe"] });
    let errors = "";
    child.stderr.on("data", (chunk) => (errors += chunk));
    child.on("exit", (code) => {
      if (code && !child.stopping) console.error(`${name} ended with ${code}: ${errors}`);
    });
    this.#children.push(child);
    return child;
  }

  async stopAll() {
    const ended = this.#children
      .filter((child) => child.exitCode === null && child.signalCode === null)
      .map((child) => new Promise((resolve) => {
        child.once("exit", resolve);
        child.stopping = true;
        child.kill("SIGTERM");
        // One that ignores the request is not left behind.
        setTimeout(() => child.kill("SIGKILL"), 3000).unref();
      }));
    await Promise.all(ended);
  }
}

export async function shot(page, folder, name) {
  await page.screenshot({ path: path.join(folder, `${name}.png`), fullPage: true });
}

// Runs a walk, prints what it returns, and leaves nothing behind whatever happens: the
// browser (asked for at the end, as the walk may have opened it), the children, the sandbox.
// A failure is printed and makes the exit status non-zero.
export async function runWalk(walk, { browser, children, sandbox }) {
  try {
    console.log(await walk());
  } catch (error) {
    console.error(error);
    process.exitCode = 1;
  } finally {
    await browser()?.close();
    await children.stopAll();
    rmSync(sandbox, { recursive: true, force: true });
  }
}

const axeSource = readFileSync(
  createRequire(path.join(here, "package.json")).resolve("axe-core/axe.min.js"), "utf8");

// What axe-core finds wrong with the page as it is now, each as a line naming `what` and where.
export async function accessibilityProblems(page, what) {
  await page.addScriptTag({ content: axeSource });
  const { violations } = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
  return violations.map((violation) => ({
    impact: violation.impact,
    line: `${what}: ${violation.impact} ${violation.id} (${violation.help}) at ` +
      violation.nodes.slice(0, 3).map((node) => node.target.join(" ")).join(", "),
  }));
}

// The buttons and links of the page whose content spills out of them (a key hint or an icon cut off at
// the edge by a longer word), each as a line naming `what`, the control and the piece that spills.
export function spilledControls(page, what) {
  return page.evaluate((what) => {
    const inside = (inner, outer) => inner.left >= outer.left - 1 && inner.right <= outer.right + 1 &&
      inner.top >= outer.top - 1 && inner.bottom <= outer.bottom + 1;
    return [...document.querySelectorAll(".btn")].filter((control) => control.checkVisibility())
      .flatMap((control) => [...control.children]
        .filter((piece) => piece.checkVisibility() && !inside(piece.getBoundingClientRect(), control.getBoundingClientRect()))
        .map((piece) => `${what}: "${piece.textContent.trim() || piece.tagName}" spills out of #${control.id || control.textContent.trim()}`));
  }, what);
}
