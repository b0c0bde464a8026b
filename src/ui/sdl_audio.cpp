#include "ui/sdl_audio.h"

#include <SDL.h>

namespace {

constexpr int kSampleRate = 44100;
// The device's own buffer: with 1024 samples SDL's dummy driver (the tests' device) plays
// within half a percent of real time, which the rate control can follow; with 441 or 882 it
// plays 10-14 % slow.
constexpr Uint16 kDeviceSamples = 1024;

}  // namespace

SdlAudio::~SdlAudio() { close(); }

std::string SdlAudio::open() {
  if (device_) return {};
  // SIGINT and SIGTERM are the program's to handle (it closes its window), not SDL's.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SDL_GetError();
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = kDeviceSamples;
  wanted.callback = nullptr;  // queued, not pulled
  // No changes allowed: SDL converts to whatever the device plays.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device_ == 0) {
    std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return why.empty() ? "the sound device could not be opened" : why;
  }
  SDL_PauseAudioDevice(device_, 0);
  return {};
}

void SdlAudio::close() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::queue(std::span<const int16_t> samples) {
  if (!device_) return false;
  // A device that went away (unplugged) is stopped for good; its queue would only grow.
  if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) return false;
  return SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size_bytes())) == 0;
}

int64_t SdlAudio::queued_bytes() const {
  return device_ ? static_cast<int64_t>(SDL_GetQueuedAudioSize(device_)) : -1;
}

void SdlAudio::set_paused(bool paused) {
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}
