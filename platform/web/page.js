// The page around the game: loading the game's program and saying in words when it cannot,
// the canvas as large as the page allows and always crisp, the keys typed and tapped, the
// screen's words for screen readers, the sound output, the buttons for full screen and for a
// new game, the service worker that keeps the page for offline use, and the one way the game
// sleeps. The game's code reaches it through page_library.js; nothing here knows the game's
// rules.
var NumerandiaPage = (() => {
  'use strict';

  const root = document.documentElement;
  const canvas = document.getElementById('screen');
  // A low-latency canvas: its frames reach the screen without waiting for the page's own,
  // which is quicker and costs the browser about half as much for each blink of the cursor.
  const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const stage = document.getElementById('stage');
  const keypad = document.getElementById('keypad');
  const newGameButton = document.getElementById('new-game');
  const fullscreenButton = document.getElementById('fullscreen');
  const screenText = document.getElementById('screen-text');
  const speech = document.getElementById('speech');

  // --- Loading the game's program, or saying why it cannot start. ---
  // The single-file page carries the program in itself, in base64; the site fetches it.
  function embeddedProgram() {
    const embedded = document.getElementById('numerandia-program');
    if (!embedded) return null;
    const text = atob(embedded.textContent.trim());
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  async function fetchProgram() {
    let response;
    try {
      response = await fetch('numerandia.wasm', { credentials: 'same-origin' });
    } catch (error) {
      throw NumerandiaFailure.make(location.protocol === 'file:' ? 'file' : 'network', error);
    }
    if (!response.ok) {
      throw NumerandiaFailure.make(response.status === 404 ? 'missing' : 'refused',
                                   `HTTP ${response.status} ${response.statusText}`);
    }
    return response;
  }

  async function instantiateProgram(imports) {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      throw NumerandiaFailure.make('no-webassembly');
    }
    const bytes = embeddedProgram();
    const response = bytes ? null : await fetchProgram();
    try {
      // Compiled while it downloads, where the server names its type.
      if (response && typeof WebAssembly.instantiateStreaming === 'function' &&
          response.headers.get('Content-Type') === 'application/wasm') {
        return (await WebAssembly.instantiateStreaming(response, imports)).instance;
      }
      return (await WebAssembly.instantiate(bytes || await response.arrayBuffer(), imports)).instance;
    } catch (error) {
      throw NumerandiaFailure.make('broken', error);
    }
  }

  // The program's loader: the page's own, so that every way it can fail is told in words.
  Module.instantiateWasm = (imports, receiveInstance) => {
    instantiateProgram(imports).then(receiveInstance, NumerandiaFailure.show);
    return {};
  };
  Module.onAbort = (what) => NumerandiaFailure.show(NumerandiaFailure.make('stopped', what));

  // --- Waking the game. ---
  // Key events not yet taken by the game, oldest first: {key, modifiers}. The game takes them
  // all at every look and keeps at most the keyboard buffer's few; past this many a key held
  // down while the game sleeps is dropped here, so that it costs no memory.
  const kMostWaitingKeys = 64;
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

  function somethingWaits() {
    return keys.length > 0 || newGameAsked;
  }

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
    if (keys.length < kMostWaitingKeys) keys.push({ key, modifiers });
    gameStarted();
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
    const modifiers =
      (event.shiftKey ? kShift : 0) |
      (event.ctrlKey && !altGraph ? kCtrl : 0) |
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

  // Once the player has pressed a key, the header's words have done their work: the screen
  // takes their room.
  function gameStarted() {
    if (document.body.classList.contains('started')) return;
    document.body.classList.add('started');
    fit();
  }

  // --- The canvas: as large as the page allows, and crisp. ---
  // The frame the game draws, as it last drew it (0xAABBGGRR a pixel, as the canvas stores
  // them), the PC's grid in it, and how the canvas shows it: `area` is the rectangle of the
  // frame on the canvas (the grid and as much of the border as there is room for), and
  // `columnOf` and `rowOf` give, for each pixel of the canvas, the frame's column and row it
  // shows: nearest neighbour, whole pixels of the frame onto whole device pixels.
  let frame = null;
  let grid = null;
  let view = null;
  let picture = null;  // the canvas's pixels, as put on it

  // Room kept between the screen and the edges of the space it has, in CSS pixels.
  const kThinMargin = 4;
  // A whole number of device pixels per pixel of the frame wins while it fills at least this
  // share of what a fraction would.
  const kWholeScaleShare = 0.8;

  function setFrameLayout(size, gridArea) {
    frame = { width: size.width, height: size.height, pixels: new Uint32Array(size.width * size.height) };
    grid = gridArea;
    fit();
  }

  // The scale, in device pixels per pixel of the frame, and the rectangle of the frame shown,
  // for a space of `width` x `height` device pixels.
  function planFor(width, height, ratio) {
    const margin = Math.round(kThinMargin * ratio);
    const roomX = Math.max(1, width - 2 * margin);
    const roomY = Math.max(1, height - 2 * margin);
    const most = Math.min(roomX / grid.width, roomY / grid.height);
    const whole = Math.floor(most);
    const scale = whole >= 1 && whole >= kWholeScaleShare * most ? whole : most;
    const borderX = Math.max(0, Math.min(grid.left, Math.floor((roomX / scale - grid.width) / 2)));
    const borderY = Math.max(0, Math.min(grid.top, Math.floor((roomY / scale - grid.height) / 2)));
    const area = {
      left: grid.left - borderX, top: grid.top - borderY,
      width: grid.width + 2 * borderX, height: grid.height + 2 * borderY,
    };
    return {
      scale, area,
      width: Math.max(1, Math.floor(area.width * scale)),
      height: Math.max(1, Math.floor(area.height * scale)),
    };
  }

  // The stage's room for either place of the keypad and buttons: below the screen or beside it.
  function planWithSide(beside, ratio) {
    document.body.classList.toggle('beside', beside);
    const box = stage.getBoundingClientRect();
    return { beside, box, plan: planFor(Math.floor(box.width * ratio), Math.floor(box.height * ratio), ratio) };
  }

  function fit() {
    if (!grid) return;
    const ratio = window.devicePixelRatio || 1;
    // The keypad and buttons go where they leave the screen larger: below it on a tall page,
    // beside it on a wide one.
    const below = planWithSide(false, ratio);
    const beside = planWithSide(true, ratio);
    const chosen = beside.plan.scale > below.plan.scale ? beside : planWithSide(false, ratio);
    // (No destructuring here: emscripten's optimizer loses the names it binds.)
    const box = chosen.box;
    const plan = chosen.plan;
    // On whole device pixels, so that each pixel of the canvas is one of the screen's: centred,
    // but at the top of a tall page, with the keypad under the thumbs at the bottom.
    const margin = Math.round(kThinMargin * ratio);
    const left = Math.round(box.left * ratio + (box.width * ratio - plan.width) / 2);
    const top = chosen.beside
      ? Math.round(box.top * ratio + (box.height * ratio - plan.height) / 2)
      : Math.round(box.top * ratio) + margin;
    canvas.style.left = `${left / ratio - box.left}px`;
    canvas.style.top = `${top / ratio - box.top}px`;
    canvas.style.width = `${plan.width / ratio}px`;
    canvas.style.height = `${plan.height / ratio}px`;
    if (view && view.width === plan.width && view.height === plan.height &&
        view.area.left === plan.area.left && view.area.top === plan.area.top) {
      return;
    }
    canvas.width = plan.width;
    canvas.height = plan.height;
    // What the canvas shows, for whoever reads it back (the tests do).
    canvas.dataset.frameSize = [frame.width, frame.height].join(' ');
    canvas.dataset.frameArea = [plan.area.left, plan.area.top, plan.area.width, plan.area.height].join(' ');
    // (emscripten's optimizer reads no spread of objects: Object.assign stands in for it.)
    view = Object.assign({}, plan, {
      columnOf: Int32Array.from({ length: plan.width }, (_, x) => plan.area.left + Math.floor((x * plan.area.width) / plan.width)),
      rowOf: Int32Array.from({ length: plan.height }, (_, y) => plan.area.top + Math.floor((y * plan.area.height) / plan.height)),
    });
    picture = context.createImageData(plan.width, plan.height);
    paint(0, 0, frame.width, frame.height);
  }

  // The first canvas pixel that shows frame pixel `at` or one after it, along one axis.
  function firstShowing(at, start, length, pixels) {
    const offset = Math.min(Math.max(at - start, 0), length);
    return Math.ceil((offset * pixels) / length);
  }

  // Puts the frame's rectangle (x, y, width, height) on the canvas, as far as the canvas shows it.
  function paint(x, y, width, height) {
    if (!view) return;
    const area = view.area;
    const x0 = firstShowing(x, area.left, area.width, view.width);
    const x1 = firstShowing(x + width, area.left, area.width, view.width);
    const y0 = firstShowing(y, area.top, area.height, view.height);
    const y1 = firstShowing(y + height, area.top, area.height, view.height);
    if (x0 >= x1 || y0 >= y1) return;
    const out = new Uint32Array(picture.data.buffer);
    for (let row = y0; row < y1; ++row) {
      const from = view.rowOf[row] * frame.width;
      const to = row * view.width;
      for (let column = x0; column < x1; ++column) out[to + column] = frame.pixels[from + view.columnOf[column]];
    }
    context.putImageData(picture, 0, 0, x0, y0, x1 - x0, y1 - y0);
  }

  function draw(rgba, frameWidth, x, y, width, height) {
    const source = new Uint32Array(rgba.buffer, rgba.byteOffset, rgba.length / 4);
    for (let row = y; row < y + height; ++row) {
      const start = row * frameWidth + x;
      frame.pixels.set(source.subarray(start, start + width), start);
    }
    paint(x, y, width, height);
  }

  function watchPixelRatio() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => {
      fit();
      watchPixelRatio();
    }, { once: true });
  }

  function setSurroundColor(rgb) {
    const color = '#' + rgb.toString(16).padStart(6, '0');
    document.body.style.backgroundColor = color;
    // Dark text on a light border, light text on a dark one.
    const luminance = 0.299 * (rgb >> 16) + 0.587 * ((rgb >> 8) & 255) + 0.114 * (rgb & 255);
    document.body.classList.toggle('dark', luminance < 128);
  }

  // --- The screen's words, for screen readers. ---
  function paragraphsOf(lines) {
    return lines.split('\n').map((line) => {
      const paragraph = document.createElement('p');
      paragraph.textContent = line;
      return paragraph;
    });
  }

  function showScreenText(lines) {
    screenText.replaceChildren(...(lines ? paragraphsOf(lines) : []));
  }

  // Each news comes as new paragraphs, which a polite live region says once it has said what
  // it was saying; the last news stays for a screen reader to read again.
  function say(lines) {
    speech.replaceChildren(...paragraphsOf(lines));
  }

  // --- Full screen. ---
  const requestFullscreen = root.requestFullscreen || root.webkitRequestFullscreen;
  const exitFullscreen = document.exitFullscreen || document.webkitExitFullscreen;
  const fullscreenElement = () => document.fullscreenElement || document.webkitFullscreenElement;

  function canGoFullscreen() {
    const enabled = document.fullscreenEnabled || document.webkitFullscreenEnabled;
    // An app already opened in full screen needs no button for it.
    return Boolean(enabled && requestFullscreen) && !matchMedia('(display-mode: fullscreen)').matches;
  }

  function onFullscreenClick() {
    unlockAudio();
    // The keys go on to the game, not to the button.
    fullscreenButton.blur();
    if (fullscreenElement()) {
      exitFullscreen.call(document);
    } else {
      // The whole page: the keypad and the buttons come along, and the keys reach the game.
      const asked = requestFullscreen.call(root, { navigationUI: 'hide' });
      if (asked && asked.catch) asked.catch(() => {});
    }
  }

  function onFullscreenChange() {
    fullscreenButton.setAttribute('aria-pressed', fullscreenElement() ? 'true' : 'false');
    fit();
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
        audio = new AudioContextClass({ sampleRate: audioRate, latencyHint: 'interactive' });
      } catch (error) {
        audio = new AudioContextClass();  // a browser without the choice of rate
      }
    }
    if (audio.state === 'suspended' && !resuming) {
      resuming = true;
      audio.resume().finally(() => { resuming = false; });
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

  // --- Offline: a service worker keeps the site once it has been opened. ---
  // Only for the site: the single-file page names none, and a page opened from disk or from
  // a plain address on the local network (no secure context) can have none.
  function keepForOffline() {
    const worker = root.dataset.serviceWorker;
    if (!worker || !('serviceWorker' in navigator) || !window.isSecureContext) return;
    // Without it the page still plays; it only needs the network the next time.
    navigator.serviceWorker.register(worker).catch(() => {});
  }

  // --- Setting up. ---
  const touchScreen = matchMedia('(any-pointer: coarse)').matches || navigator.maxTouchPoints > 0;
  document.body.classList.toggle('touch', touchScreen);
  keypad.hidden = !touchScreen;
  fullscreenButton.hidden = !canGoFullscreen();
  fullscreenButton.setAttribute('aria-pressed', 'false');
  addEventListener('keydown', onKeyDown);
  addEventListener('pointerup', unlockAudio);
  addEventListener('touchend', unlockAudio);
  keypad.addEventListener('pointerdown', onKeypadDown);
  newGameButton.addEventListener('click', onNewGame);
  fullscreenButton.addEventListener('click', onFullscreenClick);
  document.addEventListener('fullscreenchange', onFullscreenChange);
  document.addEventListener('webkitfullscreenchange', onFullscreenChange);
  addEventListener('resize', fit);
  watchPixelRatio();
  if (document.readyState === 'complete') {
    keepForOffline();
  } else {
    addEventListener('load', keepForOffline, { once: true });
  }

  return {
    sleep,
    takeKey: () => keys.shift(),
    dropKeys: () => { keys.length = 0; },
    setFrameLayout,
    draw,
    setSurroundColor,
    showScreenText,
    say,
    offerNewGame,
    newGameAsked: () => newGameAsked,
    setAudioRate: (rate) => { audioRate = rate; },
    audioFrame,
    play,
    hasAudio: () => AudioContextClass !== undefined,
  };
})();
