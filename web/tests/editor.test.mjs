// The level editor in a phone's browser: reached from the opening menu, a level built with taps,
// saved into the page's storage, still there after a reload, and the built-in player's trial
// saying that the page cannot run it. Screenshots of each step go to build-web/shots/.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { firstFrame, phonePage, servedGame, shot, shownTexts, sleep, tap, tapText, waitForText, where } from './support.mjs';

const game = servedGame();

// Where a cell of the level grid is on the page: the field's scale from two objects of the world
// whose places are known (the ceiling at y 4.4, the limit line at y -2.9, both at x 0).
async function cells(page) {
  const top = await where(page, 'Ceiling');
  const line = await where(page, 'Limit Line');
  const perUnit = (line.y - top.y) / (4.4 - -2.9);
  return (col, row) => ({ x: top.x + (-2.1 + 1.05 * col) * perUnit, y: top.y + (4.4 - (3.55 - 0.45 * row)) * perUnit });
}

test('a level made with taps in the editor is saved in the page and opens again after a reload', async () => {
  const page = await phonePage(game.browser);
  await page.goto(game.service.url + '/');
  await firstFrame(page);
  await tapText(page, 'Editor');
  await waitForText(page, 'Hazards');
  const cell = await cells(page);
  await tapText(page, 'Plain');
  for (const col of [0, 1, 2, 3, 4]) await tap(page, cell(col, 0));
  await tapText(page, 'Steel');
  await tap(page, cell(0, 1));
  await tap(page, cell(4, 1));
  await tapText(page, 'Hazards');
  await tapText(page, 'Fire');
  await tap(page, cell(2, 8));
  await shot(page, '20-editor-level');
  await tapText(page, 'Save');
  await waitForText(page, 'Saved "My Levels" (1 level) as levelsets/My_Levels.json');
  // A file renamed into place is stored at once; the run's own recording and log go on being
  // written, so the storage is never idle while the game runs: a moment is enough.
  await sleep(2000);

  // The built-in player's runs need a program of their own, which a page cannot start.
  await tapText(page, 'Try');
  await waitForText(page, 'Built-in player');
  const said = await page.evaluate(async () => {
    for (let i = 0; i < 100; i++) {
      const t = window.brickRescue.shownTexts().map((x) => x.text).join('\n');
      if (t.includes('runs gave no report')) return t;
      await new Promise((r) => setTimeout(r, 100));
    }
    return window.brickRescue.shownTexts().map((x) => x.text).join('\n');
  });
  assert.match(said, /8 runs gave no report: the browser cannot start a run of the game of its own/);
  await shot(page, '21-editor-try-in-the-browser');

  await page.reload();
  await firstFrame(page);
  await tapText(page, 'Levels');
  await waitForText(page, 'My Levels');
  await tapText(page, 'Close');
  await tapText(page, 'Editor');
  await tapText(page, 'Open');
  await waitForText(page, '1 level \u00b7 version 1');
  await tapText(page, 'My Levels');
  await waitForText(page, 'Opened levelsets/My_Levels.json');
  await shot(page, '22-editor-reopened');
  const texts = (await shownTexts(page)).map((t) => t.text);
  assert.ok(texts.includes('Level 1/1 \u00b7 Level 1'), JSON.stringify(texts));
  assert.deepEqual(page.lines.filter((l) => l.startsWith('pageerror')), []);
  await sleep(100);
  await page.close();
});
