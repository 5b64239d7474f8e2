// The reporter a program installs shows each report as the message box the
// user always saw; with none installed nothing is shown.
#include "mediatest.h"

#include "media/enginemessages.h"
#include "platform/dialogscript.h"

#include <cstdlib>
#include <functional>
#include <string>

namespace {

class EngineMessagesTest : public mediatest::MediaTest {};

TEST_F(EngineMessagesTest, TheMessageBoxReporterShowsEachReportAsItsMessageBox)
{
    MessageBoxReporter boxes;
    // The engine keeps a pointer to the local reporter, which therefore has to be taken out again
    // before the test returns.
    InstallEngineReporter(&boxes);
    const std::string path = Folders().Path("clip.avi");
    // The reports are stored as closures and run one by one in the loop below, so each box can be
    // matched with its case. A file failure names the path after a blank line, while a system
    // failure shows the system's text alone.
    const struct Case {
        const char* what;
        std::function<void()> report;
        std::string text;
        UINT type;
    } cases[] = {
        {"a file failure", [&] { ReportFileFailure(0, UnusableFile(path, kTextUnusableAvi)); },
         std::string(kTextUnusableAvi).append("\n\n").append(path), MB_ICONINFORMATION},
        {"a system failure", [&] { ReportFailure(0, EngineResult{ERROR_DISK_FULL, path, {}}); },
         SystemErrorText(ERROR_DISK_FULL), MB_ICONINFORMATION},
        {"an engine text", [] { ReportResult(0, HardwareInUse(), MB_OK); }, kTextHardwareInUse, MB_OK},
        {"an outcome", [] { ReportOutcome(0, "Total Time : 00:00:01:00 [Frame : 30] captured", MB_OK); },
         "Total Time : 00:00:01:00 [Frame : 30] captured", MB_OK},
        {"a total with its cause",
         [&] {
             // The cause is handed over with the total, but the box must show the total only.
             ReportCapturedTotal(0, "Total Time : 00:00:01:00 [Frame : 30] captured",
                                 EngineResult{ERROR_DISK_FULL, path, {}});
         },
         "Total Time : 00:00:01:00 [Frame : 30] captured", MB_OK},
    };
    for (const Case& c : cases) {
        c.report();
        // Taking the dialogs also empties the list, so the count of one holds for each case by
        // itself.
        const auto shown = TakeDialogs();
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].text, c.text) << c.what;
        EXPECT_EQ(shown[0].flags, c.type) << c.what;
        // The caption is the running program's short name, as the C library gives it.
        EXPECT_EQ(shown[0].caption, program_invocation_short_name) << c.what;
    }
    EXPECT_TRUE(TakeReports().empty()) << "the collector was replaced";

    InstallEngineReporter(nullptr);
    ReportResult(0, HardwareInUse(), MB_OK);
    EXPECT_TRUE(TakeDialogs().empty()) << "the default reporter only logs";
}

} // namespace
