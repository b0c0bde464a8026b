// Video renderer: video RAM (3C00h-3FFFh, 16 rows of 64 characters), the character
// generator and the Lowe LE18 board drawn into a frame buffer the caller hands it. Showing
// the frame is the front end's business.
//
// The native picture is 384 x 192 on/off pixels (cells of 6 x 12). It is built line by
// line in scan_image and scaled into the frame buffer: 512 x 384 (each picture line on an
// even frame line, the odd lines black or, with double scan, at 80 % brightness),
// 768 x 576 for the giant screen (every pixel 2 x 3), or 512 x 384 at 1 bit per pixel.
//
//   FrameBuffer frame = framebuffer_create(video_frame_depth(video), video_frame_size(video));
//   video_render(video, screen, frame);     // whenever the screen changed
//
// When an option changes the frame's shape (video_frame_fits), the owner makes a new one.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/framebuffer.h"
#include "devices/hires.h"

inline constexpr int kScreenColumns = 64;
inline constexpr int kScreenRows = 16;
inline constexpr int kCellWidth = 6;
inline constexpr int kCellHeight = 12;
inline constexpr int kScanWidth = kScreenColumns * kCellWidth;  // 384
inline constexpr int kScanHeight = kScreenRows * kCellHeight;   // 192
inline constexpr uint16_t kVideoRamStart = 0x3C00;
inline constexpr int kVideoRamSize = kScreenColumns * kScreenRows;
// The character generator: 128 characters x 16 rows, pixels in bits 5..0, bit 5 leftmost.
inline constexpr int kCharRomSize = 2048;

inline constexpr int kNormalFrameWidth = 512;
inline constexpr int kNormalFrameHeight = 384;
inline constexpr int kGiantFrameWidth = 768;
inline constexpr int kGiantFrameHeight = 576;

struct VideoState {
  // Display options, set by the menu and the settings.
  int video_cut = 0;        // show 32 of the 64 columns, every pixel twice as wide
  int video_page = 0;       // with video_cut: columns 32-63 instead of 0-31
  int double_scan = 0;      // normal size: the line under each picture line at 80 %
  int composite_blur = 0;   // 0-99: horizontal smoothing (the menu offers 0 and 66)
  int one_bit_display = 0;  // 1 bit per pixel in normal size
  int giant_screen = 0;     // 768 x 576, always 8 bits per pixel
  int hires_lowe = 0;       // overlay the Lowe LE18 pixels

  // Work buffers, kept here so that rendering never allocates.
  // The native picture of one frame: 00h off, FFh on.
  std::array<std::array<uint8_t, kScanWidth>, kScanHeight> scan_image{};
  std::array<uint8_t, kGiantFrameWidth> line{};  // one scaled line before smoothing
};

// What the screen is drawn from, as the machine wires it.
struct VideoScreen {
  std::span<const uint8_t, kVideoRamSize> video_ram;
  std::span<const uint8_t, kCharRomSize> char_generator;
  const LoweHiresBoard& hires;
  bool wide_mode;  // 32 characters per line (the TRS-80's port FFh bit 3)
};

enum class FrameDepth { one_bit = 1, eight_bits = 8 };
enum class FrameSize { normal, giant };

// A zeroed frame buffer: 768 x 576 when giant (always 8 bits per pixel), else 512 x 384 at
// the depth; a grey ramp or a black/white palette (pixel values are brightness).
FrameBuffer framebuffer_create(FrameDepth depth, FrameSize size);

// The shape the display options call for: 1 bit only for the 1-bit display in normal size.
FrameDepth video_frame_depth(const VideoState& video);
FrameSize video_frame_size(const VideoState& video);
// Whether a frame buffer has that shape (after an option changed, one that does not is
// replaced and the window fitted to the new one).
bool video_frame_fits(const VideoState& video, const FrameBuffer& frame);

// Draws the screen into the frame. A frame of another shape than framebuffer_create makes
// is left alone.
void video_render(VideoState& video, const VideoScreen& screen, FrameBuffer& frame);
