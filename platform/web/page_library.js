// The browser's side of platform/web/page.h: each function here is one declared there, and
// hands over to the page object of page.js.
mergeInto(LibraryManager.library, {
  // Leaves the game's code until the page wakes it (the one import the game may sleep in).
  numerandia_page_sleep: function (millis, wakeOnInput) {
    Asyncify.handleSleep((wakeUp) => NumerandiaPage.sleep(millis, wakeOnInput !== 0, wakeUp));
  },

  numerandia_page_take_key: function (name, size, modifiers) {
    const event = NumerandiaPage.takeKey();
    if (!event) return -1;
    HEAP32[modifiers >> 2] = event.modifiers;
    return stringToUTF8(event.key, name, size);
  },

  numerandia_page_drop_keys: function () {
    NumerandiaPage.dropKeys();
  },

  numerandia_page_set_frame_layout: function (frameWidth, frameHeight, gridLeft, gridTop, gridWidth, gridHeight) {
    NumerandiaPage.setFrameLayout(
        { width: frameWidth, height: frameHeight },
        { left: gridLeft, top: gridTop, width: gridWidth, height: gridHeight });
  },

  numerandia_page_draw: function (rgba, frameWidth, frameHeight, x, y, width, height) {
    // A fresh view each time: the memory's buffer is replaced when it grows.
    NumerandiaPage.draw(HEAPU8.subarray(rgba, rgba + frameWidth * frameHeight * 4), frameWidth,
                        x, y, width, height);
  },

  numerandia_page_set_surround: function (rgb) {
    NumerandiaPage.setSurroundColor(rgb);
  },

  numerandia_page_show_text: function (lines, size) {
    NumerandiaPage.showScreenText(UTF8ToString(lines, size));
  },

  numerandia_page_say: function (lines, size) {
    NumerandiaPage.say(UTF8ToString(lines, size));
  },

  numerandia_page_offer_new_game: function (shown) {
    NumerandiaPage.offerNewGame(shown !== 0);
  },

  numerandia_page_new_game_asked: function () {
    return NumerandiaPage.newGameAsked() ? 1 : 0;
  },

  numerandia_page_set_audio_rate: function (samplesPerSecond) {
    NumerandiaPage.setAudioRate(samplesPerSecond);
  },

  numerandia_page_audio_frame: function () {
    return NumerandiaPage.audioFrame();
  },

  numerandia_page_play: function (samples, count, frame) {
    NumerandiaPage.play(HEAP16.subarray(samples >> 1, (samples >> 1) + count), frame);
  },

  numerandia_page_has_audio: function () {
    return NumerandiaPage.hasAudio() ? 1 : 0;
  },
});
