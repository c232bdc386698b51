// Figures of the web build, beside the native build's in the same run (not a test: it asserts
// nothing). The page is served by the leaderboard service on loopback and opened in headless
// Chromium emulating a phone, as in web/tests/.
//
//   node web/bench.mjs [--seconds 30]      # after scripts/build and scripts/web --build-only
//
// It prints, one line each:
// - the first drawn frame from navigation: a first visit (empty HTTP cache), then reloads (warm);
// - the bytes the first visit downloaded (as sent, compressed) and what each file is;
// - a window's play at the display's rate: frames a second over the seconds asked, the main
//   thread's time in each frame (game, physics, drawing, the slice of work pieces), the longest,
//   the canvas pixels drawn again and those drawn into the world's own picture (see Canvas);
// - the same headless run in the page and natively: the time a frame takes at fixed steps as fast
//   as each goes (the start-up cancelled out by two lengths of run), and their ratio. A headless run
//   draws no frame: this is the game and its physics alone.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { firstFrame, launchBrowser, nativeBuild, phonePage, scratch, sleep, startService } from './tests/support.mjs';

const seconds = Number(process.argv[process.argv.indexOf('--seconds') + 1] || 30) || 30;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => x.toFixed(1) + ' ms';

const service = await startService();
const browser = await launchBrowser();
try {
  // First visit and reloads, in a context of its own (its own HTTP cache and storage).
  {
    const page = await phonePage(browser);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    const files = new Map();
    cdp.on('Network.responseReceived', (e) => files.set(e.requestId, { url: e.response.url, status: e.response.status }));
    cdp.on('Network.loadingFinished', (e) => {
      const f = files.get(e.requestId);
      if (f) f.bytes = e.encodedDataLength;
    });
    await page.goto(service.url + '/');
    const cold = await firstFrame(page);
    await sleep(500);
    let total = 0;
    const listed = [];
    for (const f of files.values()) {
      total += f.bytes || 0;
      listed.push(`${path.basename(new URL(f.url).pathname) || '/'} ${f.status} ${((f.bytes || 0) / 1024).toFixed(0)} KiB`);
    }
    const warm = [];
    for (let i = 0; i < 5; i++) {
      await page.reload();
      warm.push(await firstFrame(page));
    }
    console.log(`first frame: first visit ${ms(cold)}; reloads (warm cache) ${warm.map(ms).join(', ')} (median ${ms(median(warm))})`);
    console.log(`first visit downloaded ${(total / 1048576).toFixed(2)} MiB as sent: ${listed.join('; ')}`);
    await page.close();
  }

  // A window's play, the built-in player at the display's rate.
  {
    const page = await phonePage(browser);
    await page.goto(service.url + '/?autoplay&scene=GameScene&seed=1');
    await firstFrame(page);
    await sleep(3000);  // past the start: the sound bank's pieces are made in its first seconds
    const stats = () => page.evaluate(() => ({ ...Module.frameStats, at: performance.now() }));
    const a = await stats();
    await page.evaluate(() => { Module.frameStats.longestMs = 0; });
    await sleep(seconds * 1000);
    const b = await stats();
    const frames = b.frames - a.frames;
    const wall = (b.at - a.at) / 1000;
    console.log(`window play over ${wall.toFixed(1)} s: ${(frames / wall).toFixed(2)} frames a second; main thread ` +
      `${ms((b.busyMs - a.busyMs) / frames)} a frame, longest ${ms(b.longestMs)}; ` +
      `${((b.pixels - a.pixels) / frames / 1e6).toFixed(3)} million of the canvas's ` +
      `${(await page.evaluate(() => Module.canvas.width * Module.canvas.height / 1e6)).toFixed(2)} million pixels drawn a frame, ` +
      `${(((b.worldPixels || 0) - (a.worldPixels || 0)) / frames / 1e6).toFixed(3)} million of the world's own picture`);
    await page.close();
  }

  // The same headless run in the page and natively.
  const query = (frames) => `headless&scene=GameScene&autoplay&seed=1&frames=${frames}&report`;
  const args = (frames) => ['--headless', '--scene', 'GameScene', '--autoplay', '--seed', '1', '--frames', String(frames), '--report'];
  // The page's time is its main thread's in the frames (a headless page waits for the display
  // between slices of frames), natively the run's wall clock.
  const webWall = async (frames) => {
    const page = await phonePage(browser);
    await page.goto(service.url + '/?' + query(frames));
    await page.waitForFunction(() => window.brRunEnded !== undefined, { timeout: 600000 });
    const busy = await page.evaluate(() => Module.frameStats.busyMs / 1000);
    await page.close();
    return busy;
  };
  const nativeWall = (frames) => {
    const dir = scratch('bench');
    try {
      const out = execFileSync(path.join(nativeBuild, 'brick-rescue'), [...args(frames), '--data-dir', path.join(dir, 'data')],
        { encoding: 'utf8', env: { ...process.env, XDG_CACHE_HOME: path.join(dir, 'cache') }, stdio: ['ignore', 'pipe', 'ignore'] });
      return JSON.parse(out.trim().split('\n').pop()).wall_seconds;
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  };
  const short = 3600, long = 72000;
  const perFrame = async (wall) => {
    const runs = [];
    for (let i = 0; i < 3; i++) runs.push(((await wall(long)) - (await wall(short))) / (long - short) * 1000);
    return median(runs);
  };
  const web = await perFrame(webWall);
  const native = await perFrame(async (f) => nativeWall(f));
  console.log(`headless, GameScene, seed 1, fixed 1/60 s steps: the page ${web.toFixed(3)} ms a frame, native ` +
    `${native.toFixed(3)} ms a frame: ${(web / native).toFixed(2)} times native`);
} finally {
  await browser.close();
  await service.stop();
}
