// What the browser tests share: the leaderboard service on loopback serving the web build beside
// its API (the whole game for a phone, as a player meets it), Debian's Chromium driven by
// puppeteer-core, and a page emulating a phone (390 × 844 CSS pixels, pixel ratio 3, touch).
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceRoot = path.resolve(here, '../..');
export const webBuild = path.resolve(process.env.BR_WEB_BUILD || path.join(sourceRoot, 'build-web'));
export const nativeBuild = path.resolve(process.env.BR_NATIVE_BUILD || path.join(sourceRoot, 'build'));
// Where the screenshots of each step go, to be looked at.
export const shotDir = path.resolve(process.env.BR_WEB_SHOTS || path.join(webBuild, 'shots'));
export const apiKey = 'WebTest0key0for0the0board0000001';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The folder a test may fill, removed at the end of the run.
export function scratch(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `br-web-${name}-`));
}

// brick-rescue-leaderboard on a free loopback port, serving a copy of the web build with a
// config.json that points the game at the service itself. Resolves to {url, log(), stop()}.
export async function startService() {
  const dir = scratch('service');
  const root = path.join(dir, 'web');
  fs.mkdirSync(root);
  for (const f of fs.readdirSync(webBuild)) {
    const from = path.join(webBuild, f);
    if (fs.statSync(from).isFile()) fs.copyFileSync(from, path.join(root, f));
  }
  fs.writeFileSync(path.join(dir, 'keys'), apiKey + '\n');
  const exe = path.join(nativeBuild, 'brick-rescue-leaderboard');
  const child = spawn(exe, ['--listen', '127.0.0.1:0', '--database', 'sqlite:' + path.join(dir, 'board.sqlite'),
    '--api-keys', path.join(dir, 'keys'), '--web-root', root, '--address-rate', '0'],
  { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  child.stderr.on('data', (d) => { log += d; });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('the service did not start: ' + log)), 15000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (http:\/\/[^\s]+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on('exit', (code) => reject(new Error(`the service exited with ${code}: ${log}`)));
  });
  fs.writeFileSync(path.join(root, 'config.json'),
    JSON.stringify({ 'leaderboard.baseUrl': url, 'leaderboard.apiKey': apiKey }));
  return {
    url,
    log: () => log,
    stop: async () => {
      child.kill('SIGTERM');
      await new Promise((resolve) => child.on('exit', resolve));
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Debian's Chromium (or the one named by CHROMIUM), headless, with a profile of its own. The
// sandbox is turned off only for root, which Chromium refuses to sandbox.
export async function launchBrowser() {
  const executablePath = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const profile = scratch('profile');
  const args = ['--headless=new', '--enable-unsafe-swiftshader', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
    '--autoplay-policy=user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath, args, userDataDir: profile, protocolTimeout: 120000 });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

export const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// A page emulating the phone, in a browser context of its own (its own storage, as a new visitor
// has), its console kept (`page.lines`) and echoed when asked.
export async function phonePage(browser) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const close = page.close.bind(page);
  page.close = async () => {
    await close();
    await context.close();
  };
  page.lines = [];
  page.on('console', (m) => {
    page.lines.push(m.text());
    if (process.env.BR_WEB_ECHO) console.log('page: ' + m.text());
  });
  page.on('pageerror', (e) => page.lines.push('pageerror: ' + e.message));
  await page.emulate({
    viewport: phone,
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36',
  });
  page.touch = await page.createCDPSession();
  return page;
}

// Resolves once the game has drawn its first frame; the time from navigation, in milliseconds.
export async function firstFrame(page, timeout = 30000) {
  await page.waitForFunction(() => window.brFirstFrameAt !== undefined, { timeout });
  return page.evaluate(() => window.brFirstFrameAt);
}

export const report = (page) => page.evaluate(() => window.brickRescue.report());
export const where = (page, object) => page.evaluate((o) => window.brickRescue.where(o), object);
export const shownTexts = (page) => page.evaluate(() => window.brickRescue.shownTexts());

// Waits until a label showing `text` is up, and returns where it is on the page.
export async function waitForText(page, text, timeout = 15000) {
  const until = Date.now() + timeout;
  for (;;) {
    const found = (await shownTexts(page)).find((t) => t.text === text && t.at);
    if (found) return found.at;
    if (Date.now() > until) throw new Error(`"${text}" is not shown; shown: ${JSON.stringify((await shownTexts(page)).map((t) => t.text))}`);
    await sleep(100);
  }
}

// Fingers on the screen, as the phone's touch screen sends them (CDP Input.dispatchTouchEvent):
// `points` are {x, y, id} in CSS pixels; every finger still down is listed in each event.
export const touch = (page, type, points) => page.touch.send('Input.dispatchTouchEvent', { type, touchPoints: points });

// A tap of one finger at a point of the page.
export async function tap(page, at) {
  await touch(page, 'touchStart', [{ x: at.x, y: at.y, id: 1 }]);
  await sleep(60);
  await touch(page, 'touchEnd', []);
  await sleep(250);
}

// A tap on what shows `text`.
export async function tapText(page, text) {
  const at = await waitForText(page, text);
  await tap(page, at);
  return at;
}

// Slides the fingers from their `from` points to their `to` points over `frames` steps of 16 ms,
// every finger moving in each step. The fingers stay down.
export async function slide(page, fingers, frames = 30) {
  for (let i = 1; i <= frames; i++) {
    const t = i / frames;
    await touch(page, 'touchMove', fingers.map((f) => ({ id: f.id, x: f.from.x + (f.to.x - f.from.x) * t, y: f.from.y + (f.to.y - f.from.y) * t })));
    await sleep(16);
  }
}

export async function shot(page, name) {
  fs.mkdirSync(shotDir, { recursive: true });
  const file = path.join(shotDir, name + '.png');
  await page.screenshot({ path: file });
  return file;
}

// The service and a browser for a file's tests: started before them, stopped after. The fields
// (`service`, `browser`) are there once the tests run.
export function servedGame() {
  const game = {};
  before(async () => {
    game.service = await startService();
    game.browser = await launchBrowser();
  });
  after(async () => {
    if (game.browser) await game.browser.close();
    if (game.service) await game.service.stop();
  });
  return game;
}
