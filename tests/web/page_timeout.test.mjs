// engines: chromium firefox webkit
// alone: it records the sound to the sample
// A refused reply and a level-0 time-out in the page, end to end in each browser engine: the
// time-out screen pixel for pixel against the renderer's frame of the same game on the
// simulated machine, and the two warnings as the page's audio graph played them, sample for
// sample the square wave of their divisors for their length in ticks.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  expectedGame, keyNames, loadFrames, openGamePage, testEngines, waitForCanvas,
} from './support/game_page.mjs';

const kTimerClockHz = 1193182;
const kTimerPeriodsPerTick = 2048;
// What the page's output plays: the renderer's samples as floats.
const kAmplitude = 6000 / 32768;

// Stretches of sound (no sample of a square wave is 0) as { frame, samples, at }, `at` when
// the page heard of its first block.
function soundingStretches(blocks) {
  const stretches = [];
  let current = null;
  for (const block of [...blocks].sort((a, b) => a.frame - b.frame)) {
    block.samples.forEach((sample, i) => {
      const frame = block.frame + i;
      if (sample === 0) {
        current = null;
      } else if (current && current.frame + current.samples.length === frame) {
        current.samples.push(sample);
      } else {
        current = { frame, samples: [sample], at: block.at };
        stretches.push(current);
      }
    });
  }
  return stretches;
}

// The samples `ticks` tone ticks span at `rate`: the tick grid falls between samples, so a
// stretch takes the whole samples below or above.
function samplesOfTicks(ticks, rate) {
  const exact = (ticks * kTimerPeriodsPerTick * rate) / kTimerClockHz;
  return [Math.floor(exact), Math.ceil(exact)];
}

// Sample i of a square wave of `divisor` begun at its high half: high while the timer clock's
// position in the period is in its first half.
function squareWaveSample(i, divisor, rate) {
  const period = divisor * rate;
  return 2 * ((i * kTimerClockHz) % period) < period ? kAmplitude : -kAmplitude;
}

for (const engine of testEngines()) {
test(`${engine}: a refused reply and a level-0 time-out: the screen and both warnings`, { timeout: 240_000 }, async () => {
  const keys = '5\r1\r0\rx';
  const expected = expectedGame(keys);
  assert.deepEqual(expected.tones.map((tone) => tone.divisor), [9039, 18078]);

  const game = await openGamePage({ engine });
  try {
    await waitForCanvas(game.page, expectedGame('').frames);
    await loadFrames(game.page, 'time-out', expected.frames);
    // The first key is typed for real: from then on the browser lets the page sound. The rest
    // comes typed ahead, so that the question is the simulated machine's.
    await game.page.press(keys[0]);
    await game.page.evaluate('numerandiaProbe.tapReady');
    const refused = await game.page.call((names) => {
      numerandiaProbe.typeAhead(names);
      return performance.now();
    }, keyNames(keys.slice(1)));
    await waitForCanvas(game.page, 'time-out');
    await game.page.evaluate('numerandiaProbe.audioQuietFor(300)');

    const rate = await game.page.evaluate('numerandiaProbe.sampleRate');
    const blocks = await game.page.evaluate(
      'numerandiaProbe.audioBlocks.map((block) => ({ frame: block.frame, samples: Array.from(block.samples), at: block.at }))');
    const stretches = soundingStretches(blocks);
    assert.equal(stretches.length, expected.tones.length, 'one stretch of sound per warning');
    stretches.forEach((stretch, index) => {
      const { divisor, ticks } = expected.tones[index];
      assert.ok(samplesOfTicks(ticks, rate).includes(stretch.samples.length),
                `warning ${index + 1}: ${stretch.samples.length} samples at ${rate} Hz for ` +
                `${ticks} ticks; all stretches: ${stretches.map((s) => `${s.samples.length} at ${s.frame}`)}`);
      const wrong = stretch.samples.findIndex((sample, i) => sample !== squareWaveSample(i, divisor, rate));
      assert.equal(wrong, -1, `warning ${index + 1}: sample ${wrong} is not the square wave of ${divisor}`);
    });
    // Five changes of the clock's whole second after the refused reply: more than four
    // seconds on the page's clock. (Not between the two warnings: an audio output may start
    // late, as Firefox's does, and sound the first one late.)
    assert.ok(stretches[1].at > refused + 4000,
              `the time-out comes seconds later: the refusal at ${refused.toFixed(0)} ms, ` +
              `the warnings heard at ${stretches.map((s) => s.at.toFixed(0))} ms`);
    assert.deepEqual(await game.page.pageErrors(), []);
  } finally {
    await game.close();
  }
});
}
