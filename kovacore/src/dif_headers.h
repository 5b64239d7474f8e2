// The DIF block identifiers and header blocks that playback writes into each
// newly queued frame slot, so that an application supplies only the video,
// audio and auxiliary payload.
#pragma once

#include <cstdint>

// What the DV format (adjustment 264) asks of the headers.
struct KovaDifFormat {
    std::uint8_t headerBits = 0x60; // bits 6-5 of header byte 4
    bool fillSubcode = true;        // an all-zero subcode area gets the template
    bool dvcam = false;             // subcode application ids are cleared
    std::uint8_t application = 0;   // bits 2-0 of header byte 4, the track application
};

KovaDifFormat KovaDifFormatOf(std::int32_t dvFormat);

// Writes the headers of one frame of `sequences` DIF sequences (10 NTSC, 12
// PAL) and leaves every other byte as it is. toggle is bit 0x10 of header
// byte 4; it flips at sequence 1 and carries over to the next frame.
void KovaWriteDifHeaders(std::uint8_t* frame, std::uint32_t sequences, const KovaDifFormat& format, bool& toggle);
