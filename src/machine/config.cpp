#include "machine/config.h"

namespace {

constexpr uint32_t kClockVideoGenie = 1'774'080;
constexpr uint32_t kClockVantrel = 1'747'200;

}  // namespace

const std::array<MachineConfig, 4> kStandardConfigs = {{
    {kBasicBase, kExpansionBase, kCharsetVideoGenie, kRam48K, kClockVideoGenie, 50, 1, "VG-I/VT1",
     BusDecoding::video_genie},
    {kBasicBase, kExpansionHungarianV1, kCharsetHungarianV1, kRam16K, kClockVantrel, 50, 1, "VT2",
     BusDecoding::video_genie},
    {kBasic220, kExpansionHungarianV2, kCharsetHungarianV2, kRam48K, kClockVantrel, 50, 1, "VT3/64",
     BusDecoding::video_genie},
    {kBasicTrs80, kExpansionNone, kCharsetTrs80, kRam48K, kClockVideoGenie, 60, 1, "Trs-80/MI", BusDecoding::trs80},
}};
