// A sound output that asks for samples from a thread of its own: the system's audio output, or
// a stand-in in tests. 48,000 Hz mono signed 16-bit samples.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class ToneOutput {
 public:
  // What the output asks for samples.
  class Listener {
   public:
    // Called from the output's own thread while it is open: fill `samples` with the next
    // `count` samples. Must not block for long.
    virtual void fill(std::int16_t* samples, std::size_t count) = 0;

   protected:
    ~Listener() = default;
  };

  virtual ~ToneOutput() = default;

  // Loads what open() needs, so that the first opening is as quick as the later ones; starts
  // nothing that runs or wakes. Call it from the thread that opens, while nothing is open.
  virtual void prepare() {}
  // Opens the output and starts asking `listener` for samples; false when there is none to
  // open. May take a while, or hang until a stopped sound server goes on: call it from a
  // thread that can wait. The library behind it is loaded here, unless prepare() has.
  virtual bool open(Listener& listener) = 0;
  // Stops asking and closes the output; once it returns, fill() runs no more. Nothing if not
  // open. May hang like open().
  virtual void close() = 0;
  // Whether the output reports that it has stopped or lost its device while open. Cheap and
  // safe to call from fill().
  virtual bool lost() = 0;
  // The samples of silence each opening begins with, so that its first sound is heard in full:
  // a sound server may start playing a new stream some way into its first samples. Known from
  // the moment open() starts asking; safe to call from fill().
  virtual std::size_t leadInSamples() const = 0;
};

}  // namespace platform
