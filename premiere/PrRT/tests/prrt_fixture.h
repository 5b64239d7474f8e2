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
    // A DV AVI of the tape's first frames, written as a capture writes one.
    std::string WriteClip(const std::string& name, std::size_t count, bool pal = false)
    {
        if (tape.empty() || tapePal != pal) {
            tape = mediatest::ReadFrames(
                mediatest::MakeTape(Folders().Path(pal ? "pal.dv" : "ntsc.dv"), pal, 2), pal ? 144000 : 120000);
            tapePal = pal;
        }
        mediatest::UseStandard(pal);
        const std::string path = Folders().Path(name);
        EXPECT_NE(mediatest::WriteClipFile(path, {tape.begin(), tape.begin() + static_cast<long>(count)}), 0u);
        return path;
    }
    std::unique_ptr<PremiereHost> host;
    std::vector<Frame> tape;
    bool tapePal = false;
};

} // namespace prrttest
