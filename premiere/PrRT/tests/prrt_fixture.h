// What the playback module's tests share: BIXAPI told that the board
// software lies in the tests' own folder (its "VP" folder holds the hardware
// layer and the placeholder pictures), the module's parts bound as its load
// binds them, the editor's stand-in driving the module's entry, and DV test
// clips written as the engine writes them.
#pragma once

#include "cutlist.h"
#include "module.h"

#include "avitest.h"
#include "mediatest.h"
#include "platform/fs.h"
#include "platform/profile.h"
#include "prhost/premierehost.h"

namespace prrttest {

using mediatest::Frame;

// The YUY2 pictures ffmpeg decodes from an NTSC DV clip.
inline std::vector<Frame> FfmpegPictures(const std::string& path)
{
    const std::string raw = path + ".yuy2";
    EXPECT_EQ(mediatest::Run("ffmpeg", {"-v", "error", "-nostdin", "-y", "-c:v", "dvvideo", "-i", path, "-map", "0:v",
                                        "-sws_flags", "bilinear", "-pix_fmt", "yuyv422", "-f", "rawvideo", raw}),
              0);
    return mediatest::ReadFrames(raw, 720 * 480 * 2);
}

// A record's bytes, as the editor hands a module its parameter block.
template <class T> std::vector<BYTE> ParamBlock(const T& params)
{
    const auto* bytes = reinterpret_cast<const BYTE*>(&params);
    return {bytes, bytes + sizeof params};
}

class ModuleTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        std::string folder = ProgramFolder();
        folder.pop_back();
        ASSERT_TRUE(WritePrivateProfileString("Install", "Folder", folder.c_str(), "bixapi.ini"));
        RtModuleLoad(ProgramFolder());
        host = std::make_unique<PremiereHost>(&RtPlayEntry);
    }
    void TearDown() override
    {
        host.reset();
        RtModuleUnload();
        MediaTest::TearDown();
    }
    // A DV AVI of the first frames of a test tape (made once for all the
    // tests), written as a capture writes one; the pictures change every
    // few frames.
    std::string WriteClip(const std::string& name, std::size_t count)
    {
        static const std::vector<Frame> frames = [this] {
            return mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("ntsc.dv"), false, 2, {"--scenes", "8"}),
                                         120000);
        }();
        tape = frames;
        const std::string path = Folders().Path(name);
        EXPECT_NE(mediatest::WriteClipFile(path, {tape.begin(), tape.begin() + static_cast<long>(count)}), 0u);
        return path;
    }
    std::unique_ptr<PremiereHost> host;
    std::vector<Frame> tape;
};

// The module loaded with the maker's modules of the editor's plug-in folder
// beside it, started, with a timeline open.
class PluginModuleTest : public ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        RtModuleUnload();
        RtModuleLoad(ProgramFolder() + "Plug-ins/");
        ASSERT_EQ(host->StartUp(), kPlayDone);
        ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
    }
    void TearDown() override
    {
        if (list)
            host->Close(list);
        host->ShutDown();
        ModuleTest::TearDown();
    }
    RtCutList& CutList() const { return *static_cast<RtCutList*>(list); }
    void* list = nullptr;
};

} // namespace prrttest
