// The tone device of the page: the tone ticks run on the game's own thread, in its calls and,
// while it sleeps, in the page's chores that render their samples, a square wave from the same
// renderer as the audio output's, played on the browser's audio clock. Each run of the tones,
// from the start of the machinery to its rest, is placed a short lead ahead of the audio clock
// and is exact to the sample within itself; until the player's first key or tap allows the
// page to sound, the ticks keep their timing and nothing is heard.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "console/machine.h"
#include "console/tone_catch_up.h"
#include "console/tone_device.h"
#include "platform/tone_renderer.h"
#include "platform/web/page_waits.h"

namespace platform {

class WebAudioToneDevice : public console::ToneDevice,
                           public PageChores,
                           private ToneRenderer::TickSource {
 public:
  // Ticks are timed on `clock`; a wait for tones sleeps in `waits`. Both outlive the device.
  WebAudioToneDevice(console::MachineClock& clock, PageWaits& waits);

  void attach(console::ToneTicker& ticker) override;
  void detach() override;
  // Runs the ticks due by now first, so that `action` sees the queue as it stands.
  void withTickHeld(const std::function<void()>& action) override;
  // Sleeps in the page (keys do not wake it) until the tick that makes `done()` hold is due.
  bool waitUntil(const std::function<bool()>& done, console::Micros deadline) override;
  using console::ToneDevice::waitUntil;
  // True wherever the browser has an audio output, even before it may sound.
  bool audible() const override;

  // The ticks due next, while the machinery runs.
  console::Micros nextChoreAt() override;
  void doChores(console::Micros now) override;

 private:
  void catchUp(console::Micros now);
  void startRun(console::Micros now);
  void play(const std::vector<std::int16_t>& samples, std::uint64_t firstSample);
  // The tick whose first sample is about to be rendered.
  std::uint16_t divisorOfTick(std::uint64_t tick) override;

  console::MachineClock& clock_;
  PageWaits& waits_;
  ToneRenderer renderer_;
  console::ToneCatchUp ticks_;

  // A run: the stretch from the machinery's start to its rest. Its ticks and the renderer's
  // samples are counted from its start; nothing runs while at rest.
  bool running_ = false;
  console::Micros runStart_{0};
  console::Micros lastCatchUp_{0};
  // Audio clock frame = renderer sample + this, fixed for a run once it sounds.
  std::optional<std::int64_t> frameOffset_;
  std::int64_t scheduledEnd_ = 0;  // the audio frame after the last one handed to the page

  std::vector<std::int16_t> samples_;
};

}  // namespace platform
