// Frames per second of each export against the ffmpeg program doing the
// same work from the same DV source: decode the DV frames, encode them to
// the same codec and size with their audio, write the same container.
// Our side pulls the pictures through the converters' own callbacks, as the
// editor serves them (decoded by the software DV codec).
#include "exportprocs.h"
#include "kova/benchsupport.h"
#include "mpgout.h"
#include "platform/dialogscript.h"
#include "platform/module.h"
#include "zrsoftdv.h"
#include "zrwmenc.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 300; // ten seconds of NTSC
constexpr DWORD kRate = 48000;

std::vector<std::vector<BYTE>> g_frames;
std::vector<BYTE> g_picture(1440 * 480);
std::vector<std::int16_t> g_audio(2 * 4800);
zrsoftdv::DvDecoder g_decoder;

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
    if (frame >= g_frames.size() || g_decoder.decode(g_frames[frame].data(), 120000, bi, out) != zrsoftdv::Result::Ok)
        return nullptr;
    return out;
}

const void* PluginVideo(unsigned frame) { return Decode(frame, 720, 480, ZRSOFTDV_YUY2, g_picture.data()); }
const void* PluginAudio(int, unsigned* count)
{
    *count = std::min(*count, kExportAudioChunk);
    return g_audio.data();
}
int EncoderVideo(DWORD frame, DWORD, DWORD, BYTE* picture, DWORD)
{
    return Decode(frame, 720, 480, ZRSOFTDV_YUY2, picture) ? 1 : 0;
}
DWORD EncoderAudio(DWORD, DWORD count, std::int16_t* samples)
{
    std::memset(samples, 0, count * 4);
    return count;
}
DWORD g_collected = 0;
BOOL MpgoutVideo(DWORD frame, BYTE* picture, BYTE* dv, int)
{
    g_collected += 1470;
    return Decode(frame, 360, 240, ZRSOFTDV_UYVY, picture, ZRSOFTDV_SURFACE_HEADER) != nullptr;
}
DWORD MpgoutAudio(BYTE* buffer)
{
    const DWORD bytes = g_collected * 4;
    std::memset(buffer, 0, bytes);
    g_collected = 0;
    return bytes;
}

double Seconds(const std::function<bool()>& work)
{
    const auto start = Clock::now();
    if (!work())
        kova::bench::Fail("an export failed");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double RunProgram(std::vector<std::string> args)
{
    return Seconds([&] {
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    });
}

bool RunPlugin(const char* library, const std::string& project)
{
    HMODULE module = LoadLibrary(library);
    const auto* procs =
        module ? reinterpret_cast<const ExportProcTable*>(GetProcAddress(module, kExportProcsName)) : nullptr;
    if (!procs)
        return false;
    ExportCallbacks callbacks{sizeof callbacks, PluginVideo, PluginAudio};
    ExportRecord record{sizeof record,
                        &callbacks,
                        0,
                        project.c_str(),
                        720,
                        480,
                        1440,
                        0,
                        0,
                        kFrames,
                        kRate,
                        2,
                        static_cast<DWORD>(kFrames * 1601.6),
                        672,
                        452};
    const ExportHandle handle = procs->open(&record);
    const bool done = handle && procs->setup(&record, handle) && procs->exportMovie(&record, handle);
    if (handle)
        procs->close(&record, handle);
    FreeLibrary(module);
    return done;
}

void Report(const char* name, double ours, double theirs)
{
    std::printf("%-34s ours %7.1f fps   ffmpeg %7.1f fps   ratio %.2f\n", name, kFrames / ours, kFrames / theirs,
                theirs / ours);
}

} // namespace

int main(int argc, char** argv)
{
    kova::bench::FindPrograms();
    const std::string folder = argc > 1 ? argv[1] : "/tmp/kova-bench-export";
    std::system(("mkdir -p '" + folder + "'").c_str());
    const std::string source = folder + "/source.dv";
    const std::string maker = std::string(std::getenv("KOVA_BIN_DIR")) + "/mkdvtape";
    if (RunProgram({maker, "--standard", "ntsc", "--seconds", "10", "--out", source}) <= 0)
        kova::bench::Fail("no source");
    std::ifstream in(source, std::ios::binary);
    for (std::vector<BYTE> f(120000); in.read(reinterpret_cast<char*>(f.data()), 120000);)
        g_frames.push_back(f);
    if (g_frames.size() < kFrames)
        kova::bench::Fail("the source is short");
    g_frames.resize(kFrames);
    ScriptDialogs({DialogAnswer{IDOK, {folder + "/mpgout.mpg"}}});
    const std::vector<std::string> ff = {"ffmpeg", "-v", "error", "-y", "-f", "dv", "-i", source};
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> args = ff;
        args.insert(args.end(), tail.begin(), tail.end());
        return args;
    };

    // QuickTime: component video and PCM.
    double ours = Seconds([&] { return RunPlugin("expmoov.dll", folder + "/qt.dvc"); });
    double theirs = RunProgram(with(
        {"-c:v", "rawvideo", "-pix_fmt", "yuyv422", "-tag:v", "yuv2", "-c:a", "pcm_s16le", folder + "/ffmpeg.mov"}));
    Report("QuickTime (yuv2, sowt)", ours, theirs);

    // ASF: WMV1 at the frame's size, WMA2 at 44.1 kHz.
    ours = Seconds([&] { return RunPlugin("expwma.dll", folder + "/asf.dvc"); });
    theirs = RunProgram(with({"-c:v", "wmv1", "-b:v", "3904k", "-r", "30", "-c:a", "wmav2", "-b:a", "96k", "-ar",
                              "44100", folder + "/ffmpeg.asf"}));
    Report("ASF (WMV1 720x480, WMA2)", ours, theirs);

    // MPEG-2 program stream through the encoder front end.
    HMODULE zrwmenc = LoadLibrary("zrwmenc.dll");
    const auto encode =
        zrwmenc ? reinterpret_cast<decltype(&RWMENC_Encode)>(GetProcAddress(zrwmenc, "RWMENC_Encode")) : nullptr;
    if (!encode)
        kova::bench::Fail("no zrwmenc");
    MpegEncodeParams params{sizeof params,
                            kMpegEncodeVersion,
                            {},
                            720,
                            480,
                            0,
                            kFrames,
                            EncoderVideo,
                            {},
                            kRate,
                            static_cast<DWORD>(kFrames * 1601.6),
                            EncoderAudio};
    std::snprintf(params.baseName, sizeof params.baseName, "%s/zrwmenc", folder.c_str());
    MpegEncodeSettings settings{sizeof settings, 2, 6000, 224, {}, kRate, {}};
    ours = Seconds([&] { return encode(1, &params, &settings, 0) == 1; });
    theirs = RunProgram(with({"-c:v", "mpeg2video", "-b:v", "6000k", "-g", "15", "-c:a", "mp2", "-b:a", "224k", "-f",
                              "vob", folder + "/ffmpeg.mpg"}));
    Report("MPEG-2 (zrwmenc, 720x480)", ours, theirs);
    FreeLibrary(zrwmenc);

    // MPEG-1 system stream through mpgout, from half-size pictures.
    HMODULE mpgout = LoadLibrary("mpgout.dll");
    const auto convert =
        mpgout ? reinterpret_cast<decltype(&ConvertTimeline2Mpeg1)>(GetProcAddress(mpgout, "ConvertTimeline2Mpeg1"))
               : nullptr;
    if (!convert)
        kova::bench::Fail("no mpgout");
    ours = Seconds([&] { return convert(0, FALSE, kFrames, 120000, 44100, MpgoutVideo, MpgoutAudio) == kMpgoutDone; });
    theirs = RunProgram(with({"-vf", "scale=352:240", "-c:v", "mpeg1video", "-b:v", "1150k", "-g", "15", "-c:a", "mp2",
                              "-b:a", "224k", "-ar", "44100", "-f", "mpeg", folder + "/ffmpeg1.mpg"}));
    Report("MPEG-1 (mpgout, 352x240)", ours, theirs);
    FreeLibrary(mpgout);
    return 0;
}
