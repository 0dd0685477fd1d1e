// Injected into the page by the tests before the page's own scripts: it watches, from the
// outside, what the page puts on its canvas and what its audio graph plays, and changes
// nothing the page does. Reached from the tests as window.numerandiaProbe.
(() => {
  'use strict';
  const probe = {
    draws: 0,
    drawLog: [],        // {at, width, height}: when each frame was put, and the area it covered
    keyTimes: [],       // the time stamp of every key event, as the page received it
    drawListeners: new Set(),
    audioBlocks: [],    // {frame, samples, at}: every render quantum with sound, as played, and
                        // when the page heard of it
    sampleRate: null,
    tapReady: null,     // resolves once the audio tap listens
  };

  // --- Errors the page reports, for the browsers whose driver does not tell them. ---
  probe.errors = [];
  addEventListener('error', (event) => {
    probe.errors.push(event.error && event.error.stack ? String(event.error.stack) : String(event.message));
  });
  addEventListener('unhandledrejection', (event) => probe.errors.push(String(event.reason)));
  const consoleError = console.error;
  console.error = function (...args) {
    probe.errors.push(args.map(String).join(' '));
    return consoleError.apply(this, args);
  };

  // --- The canvas. ---
  const putImageData = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    putImageData.apply(this, args);
    probe.draws += 1;
    probe.drawLog.push({ at: performance.now(), width: args[5], height: args[6] });
    // Slow, and only when asked for before the page loads: a digest of every frame.
    if (window.numerandiaDigestFrames) probe.frameDigests.push(probe.canvasDigest());
    for (const listener of [...probe.drawListeners]) listener();
  };
  // Ahead of the page's own listener, which is added later.
  addEventListener('keydown', (event) => probe.keyTimes.push(event.timeStamp), true);

  // The frame the canvas shows, read back: the canvas names the frame's size and the
  // rectangle of it that it shows (data-frame-size, data-frame-area), each frame pixel of that
  // rectangle on the first canvas pixel that shows it (nearest neighbour, whole pixels); the
  // page around it is the border's colour. { width, height, pixels } with 0xRRGGBB values,
  // row by row; null before the first frame, or where the canvas is smaller than the frame.
  probe.frameShown = () => {
    const canvas = document.getElementById('screen');
    if (!canvas.dataset.frameArea) return null;
    const [width, height] = canvas.dataset.frameSize.split(' ').map(Number);
    const [left, top, areaWidth, areaHeight] = canvas.dataset.frameArea.split(' ').map(Number);
    if (canvas.width < areaWidth || canvas.height < areaHeight) return null;
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const surround = getComputedStyle(document.body).backgroundColor.match(/\d+/g).map(Number);
    const around = (surround[0] << 16) | (surround[1] << 8) | surround[2];
    const pixels = new Uint32Array(width * height).fill(around);
    const firstShowing = (offset, length, size) => Math.ceil((offset * size) / length);
    for (let y = 0; y < areaHeight; ++y) {
      const row = firstShowing(y, areaHeight, canvas.height) * canvas.width;
      for (let x = 0; x < areaWidth; ++x) {
        const at = (row + firstShowing(x, areaWidth, canvas.width)) * 4;
        pixels[(top + y) * width + left + x] = (rgba[at] << 16) | (rgba[at + 1] << 8) | rgba[at + 2];
      }
    }
    return { width, height, pixels };
  };

  // Whether the canvas shows `rgb` (3 bytes a pixel: red, green, blue, row by row), a frame
  // as the game draws it.
  probe.canvasShows = (rgb) => {
    const shown = probe.frameShown();
    if (!shown || shown.width * shown.height * 3 !== rgb.length) return false;
    for (let i = 0, j = 0; j < rgb.length; ++i, j += 3) {
      if (shown.pixels[i] !== ((rgb[j] << 16) | (rgb[j + 1] << 8) | rgb[j + 2])) return false;
    }
    return true;
  };

  // A digest (32-bit FNV-1a) of the canvas's pixels as red, green, blue bytes, row by row.
  probe.frameDigests = [];
  probe.canvasDigest = () => {
    const shown = probe.frameShown();
    let hash = 0x811c9dc5;
    for (const pixel of shown ? shown.pixels : []) {
      for (const byte of [pixel >> 16, (pixel >> 8) & 255, pixel & 255]) {
        hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
      }
    }
    return hash;
  };

  probe.decodeBase64 = async (text) => new Uint8Array(
    await (await fetch('data:application/octet-stream;base64,' + text)).arrayBuffer());

  // Resolves with the first value of `check()` that is neither undefined nor false, testing
  // now and after frames are put on the canvas (once for frames that come together, and
  // outside the page's own work); rejects after `millis`.
  probe.afterDraws = (check, millis) => new Promise((resolve, reject) => {
    let timer = 0;
    let queued = false;
    const finish = (settle) => {
      probe.drawListeners.delete(onDraw);
      clearTimeout(timer);
      settle();
    };
    const test = () => {
      queued = false;
      const value = check();
      if (value !== undefined && value !== false) finish(() => resolve(value));
    };
    const onDraw = () => {
      if (!queued) {
        queued = true;
        setTimeout(test, 0);
      }
    };
    timer = setTimeout(() => finish(() => reject(new Error('the canvas never showed what was awaited'))), millis);
    probe.drawListeners.add(onDraw);
    test();
  });

  // --- Keys typed ahead: all of them queued before the page's game can look at any. ---
  // The page wakes the game in a microtask, and some engines (WebKit) run microtasks between
  // the events a script dispatches: the wake-ups wait until every key is in.
  probe.typeAhead = (keys) => {
    const held = [];
    const queue = window.queueMicrotask;
    window.queueMicrotask = (callback) => held.push(callback);
    try {
      for (const key of keys) {
        document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
      }
    } finally {
      window.queueMicrotask = queue;
    }
    for (const callback of held) queue(callback);
  };

  // --- The audio graph: whatever reaches the output passes an AudioWorklet that records it. ---
  const tapSource = `
    registerProcessor('numerandia-tap', class extends AudioWorkletProcessor {
      process(inputs) {
        // The stream's own count of frames: every render quantum passes here once.
        this.frame ??= currentFrame;
        const channel = inputs[0][0];
        if (channel && channel.some((sample) => sample !== 0)) {
          this.port.postMessage({ frame: this.frame, currentFrame, samples: channel.slice() });
        }
        this.frame += 128;
        return true;
      }
    });`;
  const tapUrl = URL.createObjectURL(new Blob([tapSource], { type: 'text/javascript' }));
  const connect = AudioNode.prototype.connect;
  const taps = new WeakMap();
  const NativeAudioContext = window.AudioContext;
  if (NativeAudioContext) {
    window.AudioContext = class extends NativeAudioContext {
      constructor(...args) {
        super(...args);
        probe.sampleRate = this.sampleRate;
        probe.context = this;
        probe.tapReady = this.audioWorklet.addModule(tapUrl).then(() => {
          const tap = new AudioWorkletNode(this, 'numerandia-tap');
          tap.port.onmessage = (event) => probe.audioBlocks.push({ ...event.data, at: performance.now() });
          connect.call(tap, this.destination);
          taps.set(this, tap);
        });
      }
    };
    AudioNode.prototype.connect = function (target, ...rest) {
      if (target instanceof AudioDestinationNode && taps.has(target.context)) {
        return connect.call(this, taps.get(target.context), ...rest);
      }
      return connect.call(this, target, ...rest);
    };
  }

  // Resolves once the audio clock has gone `millis` past the last sound it played.
  probe.audioQuietFor = (millis) => new Promise((resolve) => {
    const test = () => {
      const last = probe.audioBlocks[probe.audioBlocks.length - 1];
      const end = last ? last.frame + last.samples.length : 0;
      if (probe.context && probe.context.currentTime * probe.sampleRate > end + millis * probe.sampleRate / 1000) {
        resolve();
      } else {
        setTimeout(test, 20);
      }
    };
    test();
  });

  window.numerandiaProbe = probe;
})();
