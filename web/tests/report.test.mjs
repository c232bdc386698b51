// The same seeded run in the browser and on the desktop: the page's address takes the command
// line's options, and the one-line report the page prints to its console is the native headless
// report, figure for figure (the wall clock aside).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { nativeBuild, phonePage, scratch, servedGame } from './support.mjs';

const game = servedGame();

// What differs from run to run of the same game: the wall clock.
const kWallClock = ['wall_seconds', 'first_frame_at'];
const played = (report) => Object.fromEntries(Object.entries(report).filter(([k]) => !kWallClock.includes(k)));

function nativeReport(args) {
  const dir = scratch('native');
  try {
    const out = execFileSync(path.join(nativeBuild, 'brick-rescue'), [...args, '--report', '--data-dir', path.join(dir, 'data')],
      { encoding: 'utf8', env: { ...process.env, XDG_CACHE_HOME: path.join(dir, 'cache') }, stdio: ['ignore', 'pipe', 'ignore'] });
    return JSON.parse(out.trim().split('\n').pop());
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function pageReport(query) {
  const page = await phonePage(game.browser);  // a context of its own: no stored preferences, as natively
  try {
    await page.goto(game.service.url + '/?' + query);
    await page.waitForFunction(() => window.brRunEnded !== undefined, { timeout: 180000 });
    assert.equal(await page.evaluate(() => window.brRunEnded), 0, page.lines.slice(-5).join('\n'));
    const line = page.lines.find((l) => l.startsWith('{"frames":'));
    assert.ok(line, 'no report among: ' + page.lines.slice(-5).join(' | '));
    return JSON.parse(line);
  } finally {
    await page.close();
  }
}

const cases = [
  // The opening menu, then the duel the built-in player chooses with this seed.
  { query: 'headless&autoplay&seed=5&frames=3600&report', args: ['--headless', '--autoplay', '--seed', '5', '--frames', '3600'] },
  // A single-player game played to its end: a game over, a name typed for the best score.
  { query: 'headless&scene=GameScene&autoplay&seed=4&frames=24000&report',
    args: ['--headless', '--scene', 'GameScene', '--autoplay', '--seed', '4', '--frames', '24000'] },
  // A hazard level (the crusher) at another step.
  { query: 'headless&level=9&autoplay&seed=11&frames=6000&fixed-dt=0.02&report',
    args: ['--headless', '--level', '9', '--autoplay', '--seed', '11', '--frames', '6000', '--fixed-dt', '0.02'] },
];

for (const c of cases) {
  test(`?${c.query} reports what the desktop reports`, async () => {
    const [web, native] = await Promise.all([pageReport(c.query), Promise.resolve(nativeReport(c.args))]);
    assert.deepEqual(played(web), played(native));
  });
}
