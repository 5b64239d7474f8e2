// Which device CreateDeviceObject gives, by the boards BIXAPI reports and
// the HardwareType setting: each case binds anew in a probe process of its
// own, against one private board service.
#include "kova/testsupport.h"
#include "bixapi.h"
#include "platform/module.h"
#include "platform/profile.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

class RthalBindingTest : public kova::test::KovaTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        service_ = std::make_unique<kova::test::BoardService>(Folders());
        ASSERT_TRUE(service_->Ready()) << service_->ReadLog();
    }
    void TearDown() override
    {
        service_.reset();
        KovaTest::TearDown();
    }

    // The probe's report as key=value pairs, and the dialogs it showed.
    std::map<std::string, std::string> Describe(const std::vector<std::string>& extra = {},
                                                const std::string& program = kova::test::BinDir() +
                                                                             "/../test-bin/rthal_probe",
                                                const std::vector<std::string>& environment = {})
    {
        std::remove(Folders().Path("child-dialog-log").c_str());
        const std::string out = Folders().Path("probe.txt");
        std::vector<std::string> args = {"describe", out};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> env = ChildDialogEnvironment({});
        env.insert(env.end(), environment.begin(), environment.end());
        auto probe = kova::test::ChildProcess::Spawn(program, args, env);
        int code = -1;
        EXPECT_TRUE(probe.Wait(60s, &code));
        EXPECT_EQ(code, 0);
        std::map<std::string, std::string> report;
        std::istringstream lines(kova::test::ReadFileBytes(out));
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos)
                report[line.substr(0, eq)] = line.substr(eq + 1);
        }
        dialogs_ = ChildDialogs();
        return report;
    }

    static void SetHardwareType(const char* value)
    {
        ASSERT_TRUE(WritePrivateProfileString("Premiere", "HardwareType", value, "tirvane.ini"));
    }
    static void SetBoards(const std::vector<std::string>& boards)
    {
        WritePrivateProfileString("Boards", nullptr, nullptr, "bixapi.ini");
        ASSERT_TRUE(WritePrivateProfileString("Boards", "Count", std::to_string(boards.size()).c_str(), "bixapi.ini"));
        for (std::size_t i = 0; i < boards.size(); ++i)
            ASSERT_TRUE(WritePrivateProfileString("Boards", ("Board" + std::to_string(i + 1)).c_str(),
                                                  boards[i].c_str(), "bixapi.ini"));
    }

    std::unique_ptr<kova::test::BoardService> service_;
    std::vector<DialogRecord> dialogs_;
};

TEST_F(RthalBindingTest, HardwareTypeChoosesTheRowsABoardIsMatchedFrom)
{
    struct Case {
        const char* hardwareType; // null: no setting
        std::vector<std::string> boards; // empty: BIXAPI's own report (the simulated board)
        const char* device;
        const char* name;
    };
    const Case cases[] = {
        {nullptr, {}, "kova", "Tirvane KOVA"},
        // Rows 0 to 5 do not match the KOVA board; row 6 does.
        {"0", {}, "kova", "Tirvane KOVA"},
        {"6", {}, "kova", "Tirvane KOVA"},
        // Out of range: every board is skipped.
        {"7", {}, "fallback", "Tirvane DV Rescue Mode"},
        {"-1", {}, "fallback", "Tirvane DV Rescue Mode"},
        // A board of another family without its libraries is skipped; an
        // unknown one matches no row.
        {"0", {"TVE", "TVX", "KOVA"}, "kova", "Tirvane KOVA"},
        {"0", {"TVE"}, "fallback", "Tirvane DV Rescue Mode"},
        {"0", {"kova"}, "fallback", "Tirvane DV Rescue Mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hardwareType ? c.hardwareType : "none") + " " + std::to_string(c.boards.size()));
        WritePrivateProfileString("Premiere", nullptr, nullptr, "tirvane.ini");
        if (c.hardwareType)
            SetHardwareType(c.hardwareType);
        std::remove((Folders().WinDir() + "/bixapi.ini").c_str());
        if (!c.boards.empty())
            SetBoards(c.boards);
        auto report = Describe();
        EXPECT_EQ(report["device"], c.device);
        EXPECT_EQ(report["name"], c.name);
        if (std::string(c.device) == "kova") {
            EXPECT_TRUE(dialogs_.empty());
            continue;
        }
        // The fallback works: it tells the user once, for both Initialize
        // calls, shows a grey still and reports no progress.
        ASSERT_EQ(dialogs_.size(), 1u);
        EXPECT_EQ(dialogs_[0].caption, "Tirvane DV Hardware");
        EXPECT_EQ(dialogs_[0].text.rfind("The hardware was not correctly installed in the system.", 0), 0u);
        EXPECT_EQ(report["enable"], "1,0");
        EXPECT_EQ(report["queued"], "0");
        EXPECT_EQ(report["played"], "0");
        EXPECT_EQ(report["still"], "256");
    }
}

TEST_F(RthalBindingTest, TheBoardIsDetectedAtTheFirstCallNotWhenTheLibraryLoads)
{
    SetHardwareType("7");
    auto report = Describe({"--hardware-type-after-load", "6"});
    EXPECT_EQ(report["device"], "kova");
}

TEST_F(RthalBindingTest, ABoardThatBindsButDoesNotOpenGivesTheFallbackNamingIt)
{
    service_->Stop();
    auto report = Describe();
    EXPECT_EQ(report["device"], "fallback");
    EXPECT_EQ(report["name"], "Tirvane KOVA");
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].text.rfind("There is a possibility that Tirvane KOVA does not work properly", 0), 0u);
}

TEST_F(RthalBindingTest, TheBoardInformationForwardersAnswerNotBoundUntilOpenedAndAfterClose)
{
    HMODULE rthal = LoadLibrary("rthal.dll");
    ASSERT_TRUE(rthal);
    // Found by their decorated names, as the playback module asks for them.
    const auto open = reinterpret_cast<DWORD (*)(int, const char*, const char**)>(GetProcAddress(rthal, "_BIXOpen@12"));
    const auto enumerate = reinterpret_cast<DWORD (*)(int, void*)>(GetProcAddress(rthal, "_BIXEnumBoard@8"));
    const auto version = reinterpret_cast<DWORD (*)(DWORD*, DWORD*)>(GetProcAddress(rthal, "_BIXGetVersion@8"));
    const auto close = reinterpret_cast<DWORD (*)(int)>(GetProcAddress(rthal, "_BIXClose@4"));
    ASSERT_TRUE(open && enumerate && version && close);
    BixEnumRecord board{};
    board.size = sizeof board;
    EXPECT_EQ(enumerate(kBixEnumBegin, &board), kBixNotBound);
    const char* identity = nullptr;
    ASSERT_EQ(open(0, kBixClientTag, &identity), kBixSuccess);
    EXPECT_STREQ(identity, kBixIdentity);
    DWORD number = 0;
    EXPECT_EQ(version(&number, nullptr), kBixSuccess);
    EXPECT_EQ(number, kBixVersion);
    EXPECT_EQ(enumerate(kBixEnumBegin, &board), kBixSuccess);
    EXPECT_EQ(enumerate(kBixEnumNext, &board), kBixSuccess);
    EXPECT_STREQ(board.shortName, "KOVA");
    EXPECT_EQ(close(0), kBixSuccess);
    EXPECT_EQ(close(0), kBixNotBound);
    EXPECT_EQ(version(&number, nullptr), kBixNotBound);
    FreeLibrary(rthal);
}

TEST_F(RthalBindingTest, AKovaBoardWithoutItsOverlayLibraryDoesNotBind)
{
    // The probe in a folder of its own with the libraries that look for the
    // others by name (found there first), and every library but the overlay
    // library: rthal then looks for it in that folder alone.
    const std::string folder = Folders().Path("alone");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const auto copy = [&](const std::string& from, const std::string& name) {
        kova::test::WriteFileBytes(folder + "/" + name, kova::test::ReadFileBytes(from + "/" + name));
        ASSERT_EQ(chmod((folder + "/" + name).c_str(), 0700), 0);
    };
    copy(kova::test::BinDir() + "/../test-bin", "rthal_probe");
    for (const char* name : {"libplatform_module.so", "librthal.so", "libkovacore.so", "libbixapi.so"})
        copy(kova::test::LibDir(), name);
    auto report = Describe({}, folder + "/rthal_probe", {"LD_LIBRARY_PATH=" + folder});
    EXPECT_EQ(report["device"], "fallback");
    EXPECT_EQ(report["name"], "Tirvane DV Rescue Mode");
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].text.rfind("The hardware was not correctly installed", 0), 0u);

    // With the overlay library beside them the same folder binds the board.
    copy(kova::test::LibDir(), "libkovadd.so");
    report = Describe({}, folder + "/rthal_probe", {"LD_LIBRARY_PATH=" + folder});
    EXPECT_EQ(report["device"], "kova");
}

} // namespace
