// bench_export [--runs N]
//
// Each export against the ffmpeg program doing the same work from the same
// DV tape (made by the tape maker with moving pictures and its tone): decode
// the DV frames and their sound, encode them to the same codec, size and
// pixel format, write the same container. Both sides are whole processes:
// ours is this program started again with --export, which loads the export
// module and hands it the pictures through its callbacks as the editor
// serves them (each frame read from the tape when asked for and decoded by
// the software DV codec) and the sound decoded from the frames. The MPEG-1
// export takes its sound at 44.1 kHz from a second tape recorded at that
// rate, as both sides do. The two sides alternate in N pairs of runs (3 by
// default), first pinned to one core with ffmpeg held to one thread, then on
// every core with ffmpeg's own threads; the QuickTime and ASF exports pull
// the next pictures on a second thread while they encode, the MPEG encoders
// run on one. Each side's least, median and greatest wall and CPU times
// and its output's bit rate are printed, with the ratios of the medians.
//
// bench_export --export KIND SOURCE FOLDER is our side's process.
#include "exportprocs.h"
#include "kova/benchsupport.h"
#include "kova/testsupport.h"
#include "mediatest.h"
#include "media/dvaudio.h"
#include "mpgout.h"
#include "platform/dialogscript.h"
#include "platform/module.h"
#include "zrsoftdv.h"
#include "zrwmenc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kova::bench::Fail;

constexpr DWORD kFrames = 300; // ten seconds of NTSC
constexpr std::size_t kFrameSize = 120000;

// The tape is read a frame at a time as the pictures are asked for, as the
// editor reads its clips: the source is never held whole.
std::ifstream g_source;
std::vector<BYTE> g_frame(kFrameSize);
// The tape's sound, interleaved stereo, and the samples of each frame.
std::vector<std::int16_t> g_audio;
std::vector<DWORD> g_frameSamples;
DWORD g_audioRate = 0;
std::vector<BYTE> g_picture(1440 * 480);
zrsoftdv::DvDecoder g_decoder;

bool ReadFrame(DWORD frame)
{
    g_source.clear();
    return frame < kFrames && g_source.seekg(static_cast<std::streamoff>(frame) * kFrameSize) &&
           g_source.read(reinterpret_cast<char*>(g_frame.data()), kFrameSize);
}

void LoadSource(const std::string& path)
{
    mediatest::UseStandard(false);
    g_source.open(path, std::ios::binary);
    std::vector<std::int16_t> buffer(2 * kMaxFrameSamples);
    for (DWORD frame = 0; frame < kFrames; ++frame) {
        if (!ReadFrame(frame))
            Fail("the source " + path + " is short");
        LONG rate = 0;
        const DWORD samples = static_cast<DWORD>(GetFrameAudio(g_frame.data(), buffer.data(), &rate)) / 4;
        if (!rate || (g_audioRate && static_cast<DWORD>(rate) != g_audioRate))
            Fail("the source's sound is missing or changes rate");
        g_audioRate = static_cast<DWORD>(rate);
        g_frameSamples.push_back(samples);
        g_audio.insert(g_audio.end(), buffer.begin(), buffer.begin() + 2 * samples);
    }
}

DWORD AudioSamples() { return static_cast<DWORD>(g_audio.size() / 2); }

const BYTE* Decode(DWORD frame, int width, int height, DWORD compression, BYTE* out, DWORD surface = 0)
{
    BITMAPINFOHEADER bi{};
    bi.biSize = surface ? surface : 40;
    bi.biWidth = width;
    bi.biHeight = height;
    bi.biPlanes = 1;
    bi.biBitCount = 16;
    bi.biCompression = compression;
    bi.biSizeImage = surface ? static_cast<DWORD>(width * 2) : 0;
    if (!ReadFrame(frame) || g_decoder.decode(g_frame.data(), kFrameSize, bi, out) != zrsoftdv::Result::Ok)
        return nullptr;
    return out;
}

const void* PluginVideo(unsigned frame) { return Decode(frame, 720, 480, ZRSOFTDV_YUY2, g_picture.data()); }
const void* PluginAudio(int firstSample, unsigned* count)
{
    const DWORD first = std::min(static_cast<DWORD>(std::max(firstSample, 0)), AudioSamples());
    *count = std::min({*count, kExportAudioChunk, AudioSamples() - first});
    return g_audio.data() + 2 * first;
}
int EncoderVideo(DWORD frame, DWORD, DWORD, BYTE* picture, DWORD)
{
    return Decode(frame, 720, 480, ZRSOFTDV_YUY2, picture) ? 1 : 0;
}
DWORD EncoderAudio(DWORD position, DWORD count, std::int16_t* samples)
{
    const DWORD first = std::min(position, AudioSamples());
    count = std::min(count, AudioSamples() - first);
    std::copy_n(g_audio.data() + 2 * first, 2 * count, samples);
    return count;
}
// mpgout takes the sound of the frames it has pulled since its last call.
DWORD g_collected = 0, g_delivered = 0;
BOOL MpgoutVideo(DWORD frame, BYTE* picture, BYTE*, int)
{
    if (frame < g_frameSamples.size())
        g_collected += g_frameSamples[frame];
    return Decode(frame, 360, 240, ZRSOFTDV_UYVY, picture, ZRSOFTDV_SURFACE_HEADER) != nullptr;
}
DWORD MpgoutAudio(BYTE* buffer)
{
    const DWORD count = std::min({g_collected, kMpgoutAudioBufferSize / 4, AudioSamples() - g_delivered});
    std::memcpy(buffer, g_audio.data() + 2 * g_delivered, count * 4);
    g_delivered += count;
    g_collected = 0;
    return count * 4;
}

bool RunPlugin(const char* library, const std::string& project)
{
    HMODULE module = LoadLibrary(library);
    const auto* procs =
        module ? reinterpret_cast<const ExportProcTable*>(GetProcAddress(module, kExportProcsName)) : nullptr;
    if (!procs)
        return false;
    ExportCallbacks callbacks{sizeof callbacks, PluginVideo, PluginAudio};
    ExportRecord record{sizeof record, &callbacks,  0, project.c_str(), 720, 480, 1440, 0, 0,
                        kFrames,       g_audioRate, 2, AudioSamples(),  672, 452};
    const ExportHandle handle = procs->open(&record);
    const bool done = handle && procs->setup(&record, handle) && procs->exportMovie(&record, handle);
    if (handle)
        procs->close(&record, handle);
    FreeLibrary(module);
    return done;
}

bool RunMpeg2(const std::string& folder)
{
    HMODULE zrwmenc = LoadLibrary("zrwmenc.dll");
    const auto encode =
        zrwmenc ? reinterpret_cast<decltype(&RWMENC_Encode)>(GetProcAddress(zrwmenc, "RWMENC_Encode")) : nullptr;
    if (!encode)
        return false;
    MpegEncodeParams params{sizeof params, kMpegEncodeVersion, {},          720, 480, 0, kFrames, EncoderVideo, {},
                            g_audioRate,   AudioSamples(),     EncoderAudio};
    std::snprintf(params.baseName, sizeof params.baseName, "%s/zrwmenc", folder.c_str());
    MpegEncodeSettings settings{sizeof settings, 2, 6000, 224, {}, g_audioRate, {}};
    const bool done = encode(1, &params, &settings, 0) == 1;
    FreeLibrary(zrwmenc);
    return done;
}

bool RunMpeg1(const std::string& folder)
{
    HMODULE mpgout = LoadLibrary("mpgout.dll");
    const auto convert =
        mpgout ? reinterpret_cast<decltype(&ConvertTimeline2Mpeg1)>(GetProcAddress(mpgout, "ConvertTimeline2Mpeg1"))
               : nullptr;
    if (!convert)
        return false;
    ScriptDialogs({DialogAnswer{IDOK, {folder + "/mpgout.mpg"}}});
    const bool done = convert(0, FALSE, kFrames, kFrameSize, g_audioRate, MpgoutVideo, MpgoutAudio) == kMpgoutDone;
    FreeLibrary(mpgout);
    return done;
}

// Our side's process: one export of the source into the folder.
int ExportInProcess(const std::string& kind, const std::string& source, const std::string& folder)
{
    LoadSource(source);
    const bool done = kind == "qt"      ? RunPlugin("expmoov.dll", folder + "/qt.dvc")
                      : kind == "asf"   ? RunPlugin("expwma.dll", folder + "/asf.dvc")
                      : kind == "mpeg2" ? RunMpeg2(folder)
                      : kind == "mpeg1" ? RunMpeg1(folder)
                                        : (Fail("no export " + kind), false);
    return done ? 0 : 1;
}

struct Export {
    const char* kind;
    const char* name;
    bool at44k;                      // from the tape recorded at 44.1 kHz
    std::vector<std::string> ffmpeg; // codec and container arguments
    const char* theirs;              // ffmpeg's output, in the folder
};

const std::vector<Export>& Exports()
{
    static const std::vector<Export> exports = {
        {"qt",
         "QuickTime (yuv2 720x480, sowt)",
         false,
         {"-c:v", "rawvideo", "-pix_fmt", "yuyv422", "-tag:v", "yuv2", "-c:a", "pcm_s16le"},
         "ffmpeg.mov"},
        {"asf",
         "ASF (WMV1 720x480, WMA2 44.1k)",
         false,
         {"-c:v", "wmv1", "-pix_fmt", "yuv420p", "-b:v", "3904k", "-c:a", "wmav2", "-b:a", "96k", "-ar", "44100"},
         "ffmpeg.asf"},
        {"mpeg2",
         "MPEG-2 PS (720x480 4:2:0, 6 Mb/s)",
         false,
         {"-c:v", "mpeg2video", "-pix_fmt", "yuv420p", "-b:v", "6000k", "-g", "15", "-c:a", "mp2", "-b:a", "224k", "-f",
          "vob"},
         "ffmpeg.mpg"},
        {"mpeg1",
         "MPEG-1 system (352x240, 44.1k)",
         true,
         {"-vf", "scale=352:240", "-c:v", "mpeg1video", "-pix_fmt", "yuv420p", "-b:v", "1150k", "-g", "15", "-c:a",
          "mp2", "-b:a", "224k", "-f", "mpeg"},
         "ffmpeg1.mpg"},
    };
    return exports;
}

// ffmpeg's whole command; on one thread its decoder, filters and encoder
// are each held to one.
std::vector<std::string> FfmpegCommand(const Export& e, const std::string& source, const std::string& output,
                                       bool oneThread)
{
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y"};
    if (oneThread)
        args.insert(args.end(), {"-threads", "1", "-filter_threads", "1"});
    args.insert(args.end(), {"-f", "dv", "-i", source});
    args.insert(args.end(), e.ffmpeg.begin(), e.ffmpeg.end());
    if (oneThread)
        args.insert(args.end(), {"-threads", "1"});
    args.push_back(output);
    return args;
}

// The largest file the folder holds: the export's output beside its
// project file and the like.
std::uintmax_t LargestFile(const std::string& folder)
{
    std::uintmax_t largest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            largest = std::max(largest, entry.file_size());
    return largest;
}

void Compare(const Export& e, const std::string& self, const std::string& source, const std::string& work,
             bool oneThread, int runs)
{
    const std::string ours = work + "/ours-" + e.kind, theirs = work + "/theirs-" + e.kind;
    std::filesystem::create_directories(ours);
    std::filesystem::create_directories(theirs);
    const std::vector<std::string> ourCommand = {self, "--export", e.kind, source, ours};
    const std::vector<std::string> theirCommand = FfmpegCommand(e, source, theirs + "/" + e.theirs, oneThread);
    std::vector<double> ourWall, ourCpu, theirWall, theirCpu;
    const auto run = [&](const std::vector<std::string>& command, std::vector<double>& wall, std::vector<double>& cpu,
                         const std::string& what) {
        const kova::bench::ProcessTimes t = kova::bench::TimeProcess(command, what);
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    };
    for (int i = 0; i < runs; ++i) {
        // Each side goes first in every other pair, so a change in the
        // machine's load falls on both.
        if (i % 2 == 0)
            run(ourCommand, ourWall, ourCpu, std::string("our ") + e.name + " export");
        run(theirCommand, theirWall, theirCpu, std::string("ffmpeg's ") + e.name + " export");
        if (i % 2 == 1)
            run(ourCommand, ourWall, ourCpu, std::string("our ") + e.name + " export");
    }
    const double seconds = kFrames * 1001.0 / 30000.0;
    const auto print = [&](const char* side, const std::vector<double>& wall, const std::vector<double>& cpu,
                           const std::string& folder) {
        const kova::bench::Spread w = kova::bench::SpreadOf(wall), c = kova::bench::SpreadOf(cpu);
        std::printf("  %-7s wall %5.2f / %5.2f / %5.2f s  CPU %5.2f / %5.2f / %5.2f s  %6.2f Mb/s\n", side, w.min,
                    w.median, w.max, c.min, c.median, c.max, LargestFile(folder) * 8 / seconds / 1e6);
    };
    std::printf("%s\n", e.name);
    print("ours", ourWall, ourCpu, ours);
    print("ffmpeg", theirWall, theirCpu, theirs);
    std::printf("  ours/ffmpeg (medians) wall %.2f CPU %.2f\n",
                kova::bench::SpreadOf(ourWall).median / kova::bench::SpreadOf(theirWall).median,
                kova::bench::SpreadOf(ourCpu).median / kova::bench::SpreadOf(theirCpu).median);
}

int Run(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--export") == 0)
        return ExportInProcess(argv[2], argv[3], argv[4]);
    const int runs = kova::bench::RunsOption(argc, argv, 3, "bench_export");
    kova::bench::FindPrograms();
    // A fresh folder of our own: files of an earlier run are never in the way.
    kova::test::PrivateFolders folders;
    const std::string maker = kova::test::BinDir() + "/mkdvtape";
    const std::string source = folders.Path("source.dv"), source44 = folders.Path("source44.dv");
    const std::string seconds = std::to_string(kFrames / 30); // 300 frames
    kova::bench::TimeProcess({maker, "--seconds", seconds, "--motion", "--scenes", "4", "--out", source},
                             "the tape maker");
    kova::bench::TimeProcess(
        {maker, "--seconds", seconds, "--motion", "--scenes", "4", "--audio-rate", "44100", "--out", source44},
        "the tape maker");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");

    const std::string core = kova::bench::PinCores(1);
    std::printf("%u NTSC frames of a moving picture with its tone, each export a whole process, %d pairs of runs "
                "alternating; min / median / max.\nPinned to core %s; ffmpeg with -threads 1 (decoder, filters, encoder), "
                "ours as it runs:\n",
                kFrames, runs, core.c_str());
    for (const Export& e : Exports())
        Compare(e, self, e.at44k ? source44 : source, folders.Path("one"), true, runs);
    std::printf("On all %d cores; ffmpeg with its own threads, ours as it runs:\n", kova::bench::Unpin());
    for (const Export& e : Exports())
        Compare(e, self, e.at44k ? source44 : source, folders.Path("all"), false, runs);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return kova::bench::Main([&] { return Run(argc, argv); });
}
