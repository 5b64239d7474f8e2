/*
 * Feeds arbitrary bytes to the engine's AVI, WAVE and index readers and returns 0 whether or not
 * they accept them, so a finding shows as a crash or an escaping exception. The file readers work
 * on a temporary file that is deleted at the end, the index reader on memory. Each target first
 * calls UseStandard, because the readers depend on process-wide engine state.
 */
#include "fuzztargets.h"

#include "media/dvaudio.h"
#include "media/dvclip.h"
#include "media/indexdata.h"
#include "media/wavefile.h"
#include "platform/archivestream.h"
#include "platform/dialogscript.h"
#include "kova/fuzzinput.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Messages are answered at once and not kept; the engine works in the
// standard asked for.
void UseStandard(bool pal)
{
    // Runs once per process; the geometry and header below are set again on each call.
    static const bool prepared = [] {
        ScriptDialogs([](const DialogRecord&) { return DialogAnswer{IDOK, {}}; });
        InitDv12BitAudioTables();
        return true;
    }();
    (void)prepared;
    g_dvEngine.geometry = StandardGeometry(pal);
    BuildAviHeader();
}

} // namespace

int FuzzAviReader(const std::uint8_t* data, std::size_t size)
{
    const std::string path = kova::WriteFuzzInput("fuzz-avi-", data, size);
    if (path.empty())
        return 0;
    // The frame size follows the standard, so the same file is read under both.
    for (bool pal : {false, true}) {
        UseStandard(pal);
        DvClip clip;
        clip.clipPath = path;
        clip.settings.adjustPlayAudio = 1;
        if (!clip.ParseAviFile())
            continue;
        clip.MeasureAudioRate();
        std::vector<BYTE> frame(g_dvEngine.geometry.frameSize);
        std::vector<std::int16_t> samples(2 * kMaxFrameSamples);
        // The cap of 64 bounds the time spent on an input that claims a huge frame count.
        for (LONG n = 0; n < clip.frameCount && n < 64; ++n) {
            if (!clip.ReadRawFrame(n, frame.data()))
                continue;
            clip.ExtractFrameAudio(frame.data(), FALSE);
            LONG rate = 0;
            GetFrameAudio(frame.data(), samples.data(), &rate);
            ScaleFrameAudio(frame.data(), 150, clip.OutputAudioRate());
        }
    }
    unlink(path.c_str());
    return 0;
}

int FuzzWaveReader(const std::uint8_t* data, std::size_t size)
{
    UseStandard(false);
    const std::string path = kova::WriteFuzzInput("fuzz-wav-", data, size);
    if (path.empty())
        return 0;
    {
        // The inner scope closes the file before it is unlinked.
        CNoBufferingFile file;
        WaveFormat format;
        DWORD start = 0;
        DWORD bytes = 0;
        if (file.Open(path, CNoBufferingFile::modeRead) && ParseWaveHeader(file, format, start, bytes)) {
            // What the header promises must be readable.
            std::vector<BYTE> buffer(4096);
            file.Seek(start, 0);
            for (DWORD left = bytes; left > 0;) {
                const DWORD take = left < buffer.size() ? left : static_cast<DWORD>(buffer.size());
                // A short read means the header parser accepted a range beyond the file; the trap
                // turns that into a crash the fuzzer reports.
                if (file.Read(buffer.data(), take) != take)
                    __builtin_trap();
                left -= take;
            }
        }
    }
    unlink(path.c_str());
    return 0;
}

int FuzzIndexArchive(const std::uint8_t* data, std::size_t size)
{
    UseStandard(false);
    const std::vector<BYTE> bytes(data, data + size);
    try {
        MemoryArchiveStream stream(bytes);
        CArchive ar(stream, CArchive::load);
        CIndexData entry;
        entry.Serialize(ar);
    } catch (const CArchiveException&) {
    }
    // A fresh stream, since the first pass consumed its own. An archive exception is a proper
    // answer to bad data; other exceptions escape.
    try {
        MemoryArchiveStream stream(bytes);
        CArchive ar(stream, CArchive::load);
        std::unique_ptr<CObject> object(ar.ReadObject(RUNTIME_CLASS(CIndexData)));
    } catch (const CArchiveException&) {
    }
    return 0;
}
