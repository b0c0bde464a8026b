// The sound output through SDL2: a queue-fed audio device. Kept apart from the Qt host
// services so that a program without a window (the playback test) can use it as it is.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/host.h"

// The default output device at 44,100 Hz, mono, 16-bit, fed with SDL_QueueAudio; SDL
// converts when the device wants another format. The queue's depth (what SDL holds and has
// not yet handed to the device) is what the rate control reads.
class SdlAudio : public HostAudio {
 public:
  SdlAudio() = default;
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  std::string open() override;
  void close() override;
  bool is_open() const override { return device_ != 0; }
  bool queue(std::span<const int16_t> samples) override;
  int64_t queued_bytes() const override;
  void set_paused(bool paused) override;

 private:
  uint32_t device_ = 0;  // the SDL_AudioDeviceID; 0 while closed
};
