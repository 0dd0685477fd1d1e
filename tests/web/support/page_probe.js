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
    audioBlocks: [],    // {frame, samples}: every render quantum with sound, as played
    sampleRate: null,
    tapReady: null,     // resolves once the audio tap listens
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

  // Whether the canvas shows `rgb` (3 bytes a pixel: red, green, blue, row by row).
  probe.canvasShows = (rgb) => {
    const canvas = document.getElementById('screen');
    if (canvas.width * canvas.height * 3 !== rgb.length) return false;
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    for (let i = 0, j = 0; j < rgb.length; i += 4, j += 3) {
      if (rgba[i] !== rgb[j] || rgba[i + 1] !== rgb[j + 1] || rgba[i + 2] !== rgb[j + 2]) return false;
    }
    return true;
  };

  // A digest (32-bit FNV-1a) of the canvas's pixels as red, green, blue bytes, row by row.
  probe.frameDigests = [];
  probe.canvasDigest = () => {
    const canvas = document.getElementById('screen');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let hash = 0x811c9dc5;
    for (let i = 0; i < rgba.length; ++i) {
      if ((i & 3) === 3) continue;
      hash = Math.imul(hash ^ rgba[i], 0x01000193) >>> 0;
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
  probe.typeAhead = (keys) => {
    for (const key of keys) {
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    }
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
          tap.port.onmessage = (event) => probe.audioBlocks.push(event.data);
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
