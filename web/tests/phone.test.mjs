// The web build as a player meets it on a phone: served by the leaderboard service beside its API,
// opened in Chromium emulating a phone, played with fingers. Screenshots of each step are kept in
// build-web/shots/ (BR_WEB_SHOTS) to be looked at.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  apiKey, firstFrame, phonePage, report, servedGame, shot, shownTexts, sleep, slide, tap, tapText, touch, waitForText,
  where,
} from './support.mjs';

const game = servedGame();

// Waits until `read()` gives something `ok` takes; returns it.
async function until(read, ok, what, timeout = 15000) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = await read();
    if (ok(last)) return last;
    if (Date.now() > end) throw new Error(`${what}: still ${JSON.stringify(last)}`);
    await sleep(50);
  }
}

// Leaves the first-time card of a game ("How to play") when it is up.
async function pastHowTo(page) {
  if ((await shownTexts(page)).some((t) => t.text === "Let's go")) await tapText(page, "Let's go");
}

test('the page loads and draws its first frame, the opening menu', async () => {
  const page = await phonePage(game.browser);
  await page.goto(game.service.url + '/');
  const at = await firstFrame(page);
  assert.ok(at > 0 && at < 30000, `first frame at ${at} ms`);
  await waitForText(page, 'Play');
  await shot(page, '01-opening-menu');
  assert.deepEqual(page.lines.filter((l) => l.startsWith('pageerror')), []);
  await page.close();
});

test('a tap goes through the menu into a game, one finger steers the paddle, the ball is launched and scores',
  async () => {
    const page = await phonePage(game.browser);
    await page.goto(game.service.url + '/');
    await firstFrame(page);
    await tapText(page, 'Play');
    await tapText(page, 'One player');
    await waitForText(page, "Let's go");
    await shot(page, '02-how-to-play');
    await pastHowTo(page);
    const start = await until(() => where(page, 'Paddle'), (p) => p !== null, 'the paddle');
    await shot(page, '03-game');

    // A finger on the lower screen, left of the paddle: the paddle glides to it; then to the right.
    const low = start.y + 40;
    await touch(page, 'touchStart', [{ id: 1, x: start.x, y: low }]);
    await slide(page, [{ id: 1, from: { x: start.x, y: low }, to: { x: 70, y: low } }]);
    const left = await until(() => where(page, 'Paddle'), (p) => Math.abs(p.x - 70) < 25, 'the paddle following left');
    await shot(page, '04-paddle-left');
    await slide(page, [{ id: 1, from: { x: 70, y: low }, to: { x: 320, y: low } }]);
    const right = await until(() => where(page, 'Paddle'), (p) => Math.abs(p.x - 320) < 25, 'the paddle following right');
    assert.ok(left.x < start.x - 50 && right.x > start.x + 50, `paddle ${start.x} -> ${left.x} -> ${right.x}`);

    // The first touch launched the ball: keep the finger under it until a brick breaks.
    let finger = { x: 320, y: low };
    const scored = await until(async () => {
      const ball = await where(page, 'Ball');
      if (ball) {
        const next = { x: Math.min(Math.max(ball.x, 20), 370), y: low };
        await touch(page, 'touchMove', [{ id: 1, ...next }]);
        finger = next;
      }
      return report(page);
    }, (r) => r.score > 0, 'the score', 30000);
    await touch(page, 'touchEnd', []);
    await shot(page, '05-scored');
    assert.ok(scored.score > 0, JSON.stringify(scored));
    await page.close();
  });

test('the duel: two fingers move both paddles at once, each its own', async () => {
  const page = await phonePage(game.browser);
  await page.goto(game.service.url + '/?scene=MultiPlayer');
  await firstFrame(page);
  await until(() => shownTexts(page), (t) => t.some((x) => x.text === "Let's go") || t.length > 0, 'the duel');
  await pastHowTo(page);
  const bottom = await until(() => where(page, 'Paddle'), (p) => p !== null, 'the bottom paddle');
  const top = await until(() => where(page, 'Paddle Top'), (p) => p !== null, 'the top paddle');
  await shot(page, '06-duel');
  // Each finger lands on its own paddle, then both slide at once, the other way from each other.
  await touch(page, 'touchStart', [{ id: 1, x: bottom.x, y: bottom.y }]);
  await touch(page, 'touchStart', [{ id: 1, x: bottom.x, y: bottom.y }, { id: 2, x: top.x, y: top.y }]);
  await slide(page, [
    { id: 1, from: bottom, to: { x: bottom.x - 120, y: bottom.y } },
    { id: 2, from: top, to: { x: top.x + 120, y: top.y } },
  ]);
  const moved = await until(async () => [await where(page, 'Paddle'), await where(page, 'Paddle Top')],
    ([b, t]) => b.x < bottom.x - 80 && t.x > top.x + 80, 'both paddles following their fingers');
  await shot(page, '07-duel-two-fingers');
  // And back, crossing over.
  await slide(page, [
    { id: 1, from: { x: bottom.x - 120, y: bottom.y }, to: { x: bottom.x + 100, y: bottom.y } },
    { id: 2, from: { x: top.x + 120, y: top.y }, to: { x: top.x - 100, y: top.y } },
  ]);
  const back = await until(async () => [await where(page, 'Paddle'), await where(page, 'Paddle Top')],
    ([b, t]) => b.x > bottom.x + 60 && t.x < top.x - 60, 'both paddles back across');
  await touch(page, 'touchEnd', []);
  assert.ok(moved[0].x < back[0].x && moved[1].x > back[1].x);
  await page.close();
});

test('a best score made in the page is there after a reload', async () => {
  const page = await phonePage(game.browser);
  // The built-in player plays one game to its end, as fast as the page goes, and saves its name.
  await page.goto(game.service.url + '/?headless&scene=GameScene&autoplay&seed=4&frames=24000&report');
  await page.waitForFunction(() => window.brRunEnded !== undefined, { timeout: 120000 });
  const line = page.lines.find((l) => l.startsWith('{"frames":24000'));
  assert.ok(line, 'the report: ' + page.lines.slice(-5).join(' | '));
  const played = JSON.parse(line);
  assert.equal(played.games_over, 1, line);
  assert.ok(played.last_saved_score > 0, line);
  await page.waitForFunction(() => Module.storageIdle(), { timeout: 15000 });

  await page.goto(game.service.url + '/?scene=GameScene');
  await firstFrame(page);
  await pastHowTo(page);
  const best = String(played.last_saved_score).padStart(5, '0');
  await waitForText(page, best);
  await shot(page, '08-best-score-after-reload');
  await page.close();
});

test('the board shows a record posted to the service', async () => {
  const record = { Id: 0, ScoreDate: new Date().toISOString(), Score: 98765, ScoreName: 'Phone Tester' };
  const posted = await fetch(game.service.url + '/api/LeaderboardScores', {
    method: 'POST', headers: { 'Content-Type': 'application/json', 'X-API-Key': apiKey }, body: JSON.stringify(record),
  });
  assert.equal(posted.status, 201, await posted.text());

  const page = await phonePage(game.browser);
  await page.goto(game.service.url + '/?scene=GameScene');
  await firstFrame(page);
  await pastHowTo(page);
  await tap(page, await until(() => where(page, 'HUD/Pause'), (p) => p !== null, 'the pause button'));
  await tap(page, await until(() => where(page, 'Pause/Card/Leaderboard'), (p) => p !== null, 'the board button'));
  await waitForText(page, 'Phone Tester');
  await waitForText(page, '98765');
  await shot(page, '09-board');
  assert.match(game.service.log(), /GET \/api\/LeaderboardScores 200/);
  await page.close();
});
