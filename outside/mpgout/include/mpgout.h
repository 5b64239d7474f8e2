// mpgout: converts a timeline that it pulls frame by frame into an MPEG-1
// system stream (352 x 240 at 29.97 or 352 x 288 at 25, MPEG-1 video and
// layer II audio), asking the user where to save it. mpgcore does the
// encoding; mpgout is the entry that the editor loads by name.
#pragma once

#include "platform/wintypes.h"

// The DV frame buffer is frameBytes long; the picture is UYVY at half size
// (360 x 240 NTSC, 360 x 288 PAL, 720 bytes a line). fieldMode is passed
// through (0). Nonzero when the frame was rendered.
using MpgoutVideoCallback = BOOL (*)(DWORD frame, BYTE* picture, BYTE* dvFrame, int fieldMode);
// Copies the audio collected since the last call (16-bit stereo at the
// rate asked for) into buffer, at most kMpgoutAudioBufferSize bytes; the
// bytes copied.
using MpgoutAudioCallback = DWORD (*)(BYTE* buffer);

constexpr DWORD kMpgoutAudioBufferSize = 196000;

// Results of the conversion.
constexpr int kMpgoutDone = 1;
constexpr int kMpgoutCancelled = 0; // the user chose no file
constexpr int kMpgoutFailed = -1;   // nothing is left of the file

extern "C" int ConvertTimeline2Mpeg1(HWND parent, BOOL pal, DWORD frameCount, DWORD frameBytes, DWORD audioRate,
                                     MpgoutVideoCallback video, MpgoutAudioCallback audio);

// mpgcore: the conversion into a named file, without asking.
int MpgcoreConvert(const char* path, BOOL pal, DWORD frameCount, DWORD frameBytes, DWORD audioRate,
                   MpgoutVideoCallback video, MpgoutAudioCallback audio);
