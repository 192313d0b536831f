// The numbers of MPEG-2 systems (ISO/IEC 13818-1) and of the standards that
// extend it that the demuxers act on, by their names there: stream types of
// a program map, descriptor tags, the null packet's PID.
#pragma once

#include <cstdint>

namespace mpeg {

enum StreamType : uint8_t {
    kMpeg1Video = 0x01,
    kMpeg2Video = 0x02,
    kMpeg1Audio = 0x03,
    kMpeg2Audio = 0x04,
    kPrivateData = 0x06,  // PES private data: its descriptors or its content tell
    kAdtsAac = 0x0F,
    kMpeg4Visual = 0x10,
    kLatmAac = 0x11,
    kH264 = 0x1B,
    kH265 = 0x24,
    kBluRayLpcm = 0x80,
    kAtscAc3 = 0x81,
    kRecorderAlaw = 0x90,  // as surveillance recorders mark G.711
    kRecorderMulaw = 0x91,
};

enum DescriptorTag : uint8_t {
    kRegistration = 0x05,   // a format identifier of four letters
    kLanguage = 0x0A,
    kVbiData = 0x45,
    kTeletext = 0x56,
    kSubtitling = 0x59,
    kDvbAc3 = 0x6A,
    kDvbEnhancedAc3 = 0x7A,
    kDvbDts = 0x7B,
    kDvbAac = 0x7C,
};

// The codes after 00 00 01 that a program stream holds between its PES packets.
enum SystemCode : uint8_t {
    kProgramEnd = 0xB9,
    kPackHeader = 0xBA,
    kSystemHeader = 0xBB,
    kProgramStreamMap = 0xBC,
};

constexpr uint16_t kNullPid = 0x1FFF;
constexpr uint16_t kPidMask = 0x1FFF;

}  // namespace mpeg
