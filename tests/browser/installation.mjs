// A whole installation on loopback for the browser walks and the site benchmark: the engine (headless,
// double authentication with one local account, no IP checks) and the monitoring component's stand-in
// drawing each site's live picture once, with stored snapshots filled in at known times.
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, cpSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { freePort, portOpen, until } from "./harness.mjs";

export const account = { username: "viewer", password: "pw-9f3k" };
// The account as a header on every request. Playwright's httpCredentials would answer the engine's
// challenge instead, but through request interception, which turns the browser's cache off.
export const signedIn = {
  extraHTTPHeaders: { Authorization: "Basic " + Buffer.from(`${account.username}:${account.password}`).toString("base64") },
};

// The engine copied into `sandbox` with its page templates and these language files beside it, where
// it looks for them, so a walk can offer a language the shipped ones do not have.
function engineWithLanguages(engine, sandbox, languageFiles) {
  const app = path.join(sandbox, "app");
  const copy = path.join(app, path.basename(engine));
  mkdirSync(app, { recursive: true });
  copyFileSync(engine, copy);
  chmodSync(copy, 0o755);
  cpSync(path.join(path.dirname(engine), "HTML"), path.join(app, "HTML"), { recursive: true });
  for (const file of languageFiles) copyFileSync(file, path.join(app, path.basename(file)));
  return copy;
}

// Starts both under `children` in folders of `sandbox`. `fills` are the stored snapshots to make
// ({ site, newest: yyyymmdd_hhnnss, count, every: seconds }); `env` is added to both processes.
// With `https` the engine serves HTTPS too, with the certificate it makes for itself at its start. With
// `video` the stand-in serves each site's video (a picture every 100 ms) on free ports, where the engine looks.
// `language` is the LANGID Engine.ini chooses; `languageFiles` run a copy of the engine with them beside it.
export async function startInstallation(children, {
  engine, monitorSim, sandbox, fills = [], sites = 2, names = ["Front gate", "Loading bay"], env = {}, https = false,
  video = false, language = 1033, languageFiles = [],
}) {
  const port = await freePort();
  const httpsPort = https ? await freePort() : undefined;
  // Nothing listens there: the engine's central-server requests fail at once and stay on loopback.
  const noServer = await freePort();
  const videoBase = video ? (await freePort()) - 1 : undefined;
  const videoArgs = video ? ["--video-base-port", String(videoBase), "--frame-every", "0.1"] : ["--no-video"];
  const runtime = path.join(sandbox, "runtime");
  const data = path.join(sandbox, "xdg", "Morvena");
  const folders = { snaps: path.join(sandbox, "Snaps"), web: path.join(sandbox, "Web"), ini: path.join(sandbox, "Monitor") };
  for (const folder of [data, ...Object.values(folders)]) mkdirSync(folder, { recursive: true });
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const childEnv = { XDG_RUNTIME_DIR: runtime, ...env };
  writeFileSync(
    path.join(data, "Installation.ini"),
    "[Installation]\nInstallationId=WALK-1\nCustomerId=C1\nCustomerKey=K1\n" +
      `WebUser=${account.username}\nWebPassword=${account.password}\nHostId=H1\n`,
  );
  writeFileSync(
    path.join(data, "Engine.ini"),
    `[General]\nLanguage=${language}\nCaptureSnapsPath=${folders.snaps}/\nCaptureWebPath=${folders.web}/\n` +
      `MonitorIniPath=${folders.ini}/\n[HTTP]\nHTTPServerPort=${port}\nAuthMode=1\n` +
      `[IPCheck]\nIPCheckActive=0\nIPServer=http://127.0.0.1:${noServer}\n` +
      (https ? `[HTTPS]\nHTTPSActive=1\nHTTPSPort=${httpsPort}\n` : ""),
  );

  // The live pictures come from the running stand-in, drawn once, so the bytes served can be
  // compared with the file. Its own stored snapshots go to a folder of their own: the engine's
  // holds only the snapshots filled in below.
  children.start("monitor-sim", monitorSim, [
    "run", "--snaps", path.join(sandbox, "sim-snaps"), "--web", folders.web, "--monitor-ini", folders.ini,
    "--sites", String(sites), "--interval", "86400", "--live-interval", "86400", ...videoArgs,
    ...names.slice(0, sites).flatMap((name, i) => ["--name", `${i + 1}=${name}`]),
  ], childEnv);
  await until("the live pictures", async () => {
    const live = readdirSync(folders.web);
    return [...Array(sites).keys()].every((i) => live.includes(`snapshot_${i + 1}_now.jpg`) && live.includes(`snapshot_${i + 1}_thu.jpg`));
  }, 60000);
  for (const fill of fills) {
    execFileSync(monitorSim, ["fill", "--snaps", folders.snaps, "--site", String(fill.site), "--count", String(fill.count),
      "--every", String(fill.every ?? 14400), "--newest", fill.newest, "--monitor-ini", folders.ini], {
      env: { ...process.env, ...childEnv, QT_QPA_PLATFORM: "offscreen" }, stdio: ["ignore", "ignore", "inherit"],
    });
  }

  const program = languageFiles.length ? engineWithLanguages(engine, sandbox, languageFiles) : engine;
  const engineArgs = ["--headless", ...(video ? ["--video-base-port", String(videoBase)] : [])];
  const engineProcess = children.start("engine", program, engineArgs, { ...childEnv, XDG_DATA_HOME: path.join(sandbox, "xdg") });
  await until("the engine's web server", () => portOpen(port), 60000);
  if (https) await until("the engine's HTTPS port", () => portOpen(httpsPort), 60000);
  return {
    port, folders, engine: engineProcess, base: `http://127.0.0.1:${port}`,
    ...(https && { httpsPort, httpsBase: `https://127.0.0.1:${httpsPort}`, certificate: path.join(data, "Certificate.pem") }),
  };
}

// The live pictures above are drawn once, at the start: a walk about something else than their age
// lets them count as live however long it takes (the stale walk tells their age apart).
export async function takeDrawnPicturesAsLive(context) {
  await context.addInitScript(() => { window.svv_freshMs = 7 * 24 * 3600 * 1000; });
}
