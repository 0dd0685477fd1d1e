// The page around the game: the canvas at a whole-number scale, the keys typed and tapped, the
// sound output, the button for a new game, and the one way the game sleeps. The game's code
// reaches it through page_library.js; nothing here knows the game's rules.
var NumerandiaPage = (() => {
  'use strict';

  const canvas = document.getElementById('screen');
  // A low-latency canvas: its frames reach the screen without waiting for the page's own,
  // which is quicker and costs the browser about half as much for each blink of the cursor.
  const context = canvas.getContext('2d', {alpha: false, desynchronized: true});
  const header = document.getElementById('header');
  const keypad = document.getElementById('keypad');
  const newGameButton = document.getElementById('new-game');

  // --- Waking the game. ---
  // Key events not yet taken by the game, oldest first: {key, modifiers}.
  const keys = [];
  let wakeGame = null;  // resumes the game's sleep
  let wakeOnInput = false;
  let sleepTimer = 0;
  let ended = false;
  let newGameAsked = false;

  // The game goes on once the event that woke it has been handled, and after any events that
  // came with it, so that keys typed together reach it together.
  function wake() {
    if (!wakeGame) return;
    wakeOnInput = false;
    const resume = wakeGame;
    wakeGame = null;
    clearTimeout(sleepTimer);
    queueMicrotask(resume);
  }

  function somethingWaits() { return keys.length > 0 || newGameAsked; }

  function sleep(millis, forInput, wakeUp) {
    if (forInput && somethingWaits()) {
      wakeUp();
      return;
    }
    wakeGame = wakeUp;
    wakeOnInput = forInput;
    if (millis >= 0) sleepTimer = setTimeout(wake, millis);
  }

  function arrived() {
    if (wakeOnInput) wake();
  }

  // --- Keys. ---
  const kShift = 1, kCtrl = 2, kAlt = 4;

  function queueKey(key, modifiers) {
    keys.push({key, modifiers});
    arrived();
  }

  // The browser keeps its own shortcuts (those with Ctrl, Alt or the command key, and the
  // function keys); every other key is the game's alone.
  function leftToBrowser(event) {
    return event.ctrlKey || event.altKey || event.metaKey || /^F[0-9]+$/.test(event.key);
  }

  function onKeyDown(event) {
    unlockAudio();
    if (ended || event.isComposing) return;
    // AltGr types a character of its own; the Ctrl and Alt it stands for are not modifiers.
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    const modifiers = (event.shiftKey ? kShift : 0) | (event.ctrlKey && !altGraph ? kCtrl : 0) |
        (event.altKey && !altGraph ? kAlt : 0);
    if (!leftToBrowser(event) || altGraph) event.preventDefault();
    queueKey(event.key, modifiers);
  }

  // The keypad's keys, for tablets: each sends the key named in its data-key.
  function onKeypadDown(event) {
    const button = event.target.closest('button[data-key]');
    if (!button) return;
    event.preventDefault();
    unlockAudio();
    if (!ended) queueKey(button.dataset.key, 0);
  }

  // --- The canvas: whole device pixels per frame pixel, as many as fit. ---
  // Room kept free around the canvas for the gaps between the parts of the page.
  const kSpareMargin = 24;

  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const spareHeight = window.innerHeight - header.offsetHeight - keypad.offsetHeight -
        newGameButton.offsetHeight - kSpareMargin;
    const spareWidth = document.documentElement.clientWidth;
    const fits = Math.min(spareWidth * ratio / canvas.width, spareHeight * ratio / canvas.height);
    // A screen too small for even one device pixel per pixel gets the frame shrunk to fit,
    // smoothed rather than with pixels left out.
    const scale = fits >= 1 ? Math.floor(fits) : Math.max(fits, 0.1);
    canvas.style.imageRendering = fits >= 1 ? '' : 'auto';
    canvas.style.width = canvas.width * scale / ratio + 'px';
    canvas.style.height = canvas.height * scale / ratio + 'px';
  }

  function watchPixelRatio() {
    const query = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    query.addEventListener('change', () => {
      fit();
      watchPixelRatio();
    }, {once: true});
  }

  function draw(image, x, y, width, height) {
    if (canvas.width !== image.width || canvas.height !== image.height) {
      canvas.width = image.width;
      canvas.height = image.height;
      fit();
    }
    context.putImageData(image, 0, 0, x, y, width, height);
  }

  function setSurroundColor(rgb) {
    document.body.style.backgroundColor = '#' + rgb.toString(16).padStart(6, '0');
    // Dark text on a light border, light text on a dark one.
    const luminance = 0.299 * (rgb >> 16) + 0.587 * ((rgb >> 8) & 255) + 0.114 * (rgb & 255);
    document.body.classList.toggle('dark', luminance < 128);
  }

  // --- The end of a run. ---
  function offerNewGame(shown) {
    ended = shown;
    newGameAsked = false;
    newGameButton.hidden = !shown;
    fit();
  }

  function onNewGame() {
    if (!ended) return;
    newGameAsked = true;
    arrived();
  }

  // --- Sound: silent until the player's first key or tap lets the page play it. ---
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  let audioRate = 48000;
  let audio = null;
  let resuming = false;  // the output has been asked to start and will, on its own time

  function unlockAudio() {
    if (!AudioContextClass) return;
    // Before the browser counts a gesture, a new output would only start suspended.
    if (navigator.userActivation && !navigator.userActivation.isActive) return;
    if (!audio) {
      try {
        audio = new AudioContextClass({sampleRate: audioRate, latencyHint: 'interactive'});
      } catch (error) {
        audio = new AudioContextClass();  // a browser without the choice of rate
      }
    }
    if (audio.state === 'suspended' && !resuming) {
      resuming = true;
      audio.resume().finally(() => {
        resuming = false;
      });
    }
  }

  // Samples placed while the output starts play once it has, in their places.
  function audioFrame() {
    if (!audio || (audio.state !== 'running' && !resuming)) return -1;
    return audio.currentTime * audioRate;
  }

  // A buffer starts exactly on a frame only where the frame's time in seconds, multiplied back
  // by the rate, gives the frame again; otherwise the output starts it between two frames and
  // blends every sample with the one before, one frame more in all. With 2^k the largest power
  // of two that divides the rate, frames on a grid of rate / 2^k (375 at 48,000 Hz) have times
  // that are whole multiples of 2^-k s, which a double holds exactly: each buffer starts on
  // that grid, with silence before its first sample, which adds nothing to what plays there.
  function play(samples, frame) {
    const grid = audioRate / (audioRate & -audioRate);
    const start = Math.floor(frame / grid) * grid;
    const lead = frame - start;
    const buffer = audio.createBuffer(1, lead + samples.length, audioRate);
    const data = buffer.getChannelData(0);
    for (let i = 0; i < samples.length; ++i) data[lead + i] = samples[i] / 32768;
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    source.start(start / audioRate);
  }

  // --- Setting up. ---
  const touchScreen = matchMedia('(any-pointer: coarse)').matches || navigator.maxTouchPoints > 0;
  document.body.classList.toggle('touch', touchScreen);
  keypad.hidden = !touchScreen;
  addEventListener('keydown', onKeyDown);
  addEventListener('pointerup', unlockAudio);
  addEventListener('touchend', unlockAudio);
  keypad.addEventListener('pointerdown', onKeypadDown);
  newGameButton.addEventListener('click', onNewGame);
  addEventListener('resize', fit);
  watchPixelRatio();
  fit();

  return {
    sleep,
    takeKey: () => keys.shift(),
    dropKeys: () => {
      keys.length = 0;
    },
    draw,
    setSurroundColor,
    offerNewGame,
    newGameAsked: () => newGameAsked,
    setAudioRate: (rate) => {
      audioRate = rate;
    },
    audioFrame,
    play,
    hasAudio: () => AudioContextClass !== undefined,
  };
})();
