// The board's property sheet as the applications reach it: KOVACONF loaded by
// name, its exports found by ordinal, the sheet run on Qt's offscreen
// platform and driven by key and mouse events, against a private board
// service; what it changes is read back by another program on the board.
#include "board_fixture.h"

#include "kovaconf/kovaconf.h"

#include "platform/module.h"
#include "platform/profile.h"
#include "platform/ui/dialog.h"
#include "transitiontest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <fstream>
#include <functional>
#include <map>

using namespace std::chrono_literals;

namespace {

// The exports as function pointers, filled by SetUp. Each signature has to match the library's
// own, because Import casts without any check.
struct KovaConf {
    HWND (*Construct)(const char*, HWND);
    BOOL (*Destruct)(HWND);
    int (*DoModal)(HWND);
    int (*AddInputPage)(HWND, int);
    int (*AddSyncRecPage)(HWND);
    int (*AddDetailPage)(HWND);
    BOOL (*SetActivePage)(HWND, int);
    BOOL (*RemovePage)(HWND, int);
    SHORT (*GetSelInputChannel)(HWND);
    int (*AddCompressPage)(HWND);
    int (*CreateSplash)();
    int (*DestroySplash)(DWORD);
};

// F is deduced from the field passed in, so the field's declared type decides the cast. An ordinal
// that is not exported leaves a null pointer in the field.
template <class F> void Import(HMODULE module, WORD ordinal, F& f)
{
    f = reinterpret_cast<F>(GetProcAddress(module, ordinal));
}

class Sheet : public BoardTest {
protected:
    // The base class comes first, as the folders and the environment of the test are its work. If
    // the library does not load, the assertion ends SetUp with the pointers still null, and the
    // test body is not run.
    void SetUp() override
    {
        BoardTest::SetUp();
        module_ = LoadLibrary("KOVACONF");
        ASSERT_NE(module_, nullptr) << LoadLibraryFailure();
        Import(module_, KDVCONFIG_CONSTRUCT, k_.Construct);
        Import(module_, KDVCONFIG_DESTRUCT, k_.Destruct);
        Import(module_, KDVCONFIG_DOMODAL, k_.DoModal);
        Import(module_, KDVCONFIG_ADD_INPUT_PAGE, k_.AddInputPage);
        Import(module_, KDVCONFIG_ADD_SYNCREC_PAGE, k_.AddSyncRecPage);
        Import(module_, KDVCONFIG_ADD_DETAIL_PAGE, k_.AddDetailPage);
        Import(module_, KDVCONFIG_SET_ACTIVE_PAGE, k_.SetActivePage);
        Import(module_, KDVCONFIG_REMOVE_PAGE, k_.RemovePage);
        Import(module_, KDVCONFIG_GET_SEL_INPUT_CHANNEL, k_.GetSelInputChannel);
        Import(module_, KDVCONFIG_ADD_COMPRESS_PAGE, k_.AddCompressPage);
        Import(module_, KDVCONFIG_CREATE_SPLASH, k_.CreateSplash);
        Import(module_, KDVCONFIG_DESTROY_SPLASH, k_.DestroySplash);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed, so module_ may be null. The library is released
        // before the base class closes the board and stops the service.
        if (module_)
            FreeLibrary(module_);
        BoardTest::TearDown();
    }

    // Runs the sheet with the handle; drive acts on it while it runs.
    int Run(HWND handle, const std::function<void(ui::PropertySheet&)>& drive)
    {
        // DoModal does not return until the sheet closes, so drive is called from within it; the
        // result is DoModal's own, IDOK or IDCANCEL in these tests.
        return kova::transition_test::DriveModal([&] { return k_.DoModal(handle); },
                                                 [&](QDialog* dialog) {
                                                     auto* sheet = dynamic_cast<ui::PropertySheet*>(dialog);
                                                     ASSERT_TRUE(sheet) << "the sheet runs";
                                                     drive(*sheet);
                                                     // A drive that closed nothing, that left early on a
                                                     // failed assertion, or whose OK a page held back
                                                     // leaves the sheet open. Cancel ends it, as DoModal
                                                     // would otherwise keep running.
                                                     if (sheet->isVisible())
                                                         sheet->PressCancel();
                                                 });
    }

    // What another program on the board reads: adjustments by id, and the
    // serial's bytes 5 and 6 as "serial5", "serial6".
    std::map<std::string, int> ReadInAnotherProcess(const std::vector<int>& ids)
    {
        const std::string out = Folders().Path("reader.txt");
        std::vector<std::string> args{out};
        for (int id : ids)
            args.push_back(std::to_string(id));
        kova::test::ChildProcess reader = kova::test::ChildProcess::Spawn(KOVACONF_READER, args);
        int code = -1;
        // The file is read after the reader has ended with code 0, which it returns once the file
        // is closed without error.
        EXPECT_TRUE(reader.Wait(60s, &code));
        EXPECT_EQ(code, 0);
        std::map<std::string, int> values;
        std::ifstream in(out);
        std::string key;
        // A line "270 3" becomes values["270"] = 3, and "serial 16 3" becomes serial5 = 16 and
        // serial6 = 3. The loop stops when no further key and number can be read.
        for (int a = 0, b = 0; in >> key >> a;) {
            // The order of the two conditions matters: the second number is taken for the serial
            // line alone. On an adjustment line it would swallow the id of the next line.
            if (key == "serial" && in >> b) {
                values["serial5"] = a;
                values["serial6"] = b;
            } else {
                values[key] = a;
            }
        }
        return values;
    }

    HMODULE module_ = nullptr;
    KovaConf k_{};
};

// This reads in the test's own process while the sheet is still open, so a change shows before OK
// or Cancel. The cast keeps the sign, 0xFFF9 reading as -7.
std::int32_t Stored(DWORD id) { return static_cast<SHORT>(KdvGetAdjustment(id)); }

// On a newly constructed sheet page 0 is Sync Rec and page 1 is Detailed Settings. T must be the
// control's actual widget type.
template <class T> T* Control(ui::PropertySheet& sheet, int page, int id) { return sheet.Page(page)->ItemAs<T>(id); }

// Selecting everything first makes the new text replace the old. The keys arrive one by one, so
// the page sees each intermediate text: "301" passes through "3" and "30".
void Type(QLineEdit* edit, const char* text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The click lands near the left edge, on the box or its label. The centre of a wide check box can
// lie beyond its label, where Qt ignores the click.
void Click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

// The hidden video standard list, chosen as the user would if it showed.
void ChooseStandard(ui::PropertySheet& sheet, int index)
{
    ui::PropertyPage* page = sheet.Page(1);
    page->ItemAs<QComboBox>(3200)->setCurrentIndex(index);
    // The page learns of the choice from this message, with the control's id in the low word and
    // the notification code in the high word, as Windows sends it.
    page->Send(WM_COMMAND, MAKELONG(3200, CBN_SELCHANGE), 0);
}

TEST_F(Sheet, ExportsAnswerByOrdinalAndByDecoratedName)
{
    StartBoard("ntsc");
    // The number after @ counts the bytes of arguments in the stdcall naming: 8 for Construct's
    // two, 4 for the single handle of AddCompressPage.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module_, "_KDVConfigConstruct@8")),
              reinterpret_cast<void*>(k_.Construct));
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module_, "_KDVConfigAddCompressPage@4")),
              reinterpret_cast<void*>(k_.AddCompressPage));
    // Both ordinals lead to one function, so adding a compress page and adding a detail page are
    // the same call.
    EXPECT_EQ(reinterpret_cast<void*>(k_.AddCompressPage), reinterpret_cast<void*>(k_.AddDetailPage));
    EXPECT_EQ(GetProcAddress(module_, WORD{13}), nullptr);

    // Nothing answers for a handle no sheet has.
    const HWND none = 0x1234;
    EXPECT_EQ(k_.Destruct(0), FALSE);
    EXPECT_EQ(k_.DoModal(none), 0);
    EXPECT_EQ(k_.AddSyncRecPage(none), -1);
    EXPECT_EQ(k_.SetActivePage(none, 0), FALSE);
    EXPECT_EQ(k_.RemovePage(none, 0), FALSE);
    EXPECT_EQ(k_.GetSelInputChannel(none), -1);
    EXPECT_EQ(k_.AddInputPage(none, 1), -1);
    EXPECT_EQ(k_.AddDetailPage(none), -1);
    EXPECT_EQ(k_.CreateSplash(), 0);
    EXPECT_EQ(k_.DestroySplash(7), 0);

    // With no title given the sheet takes its default one, checked below. Handle 0 is a valid
    // answer here, so it cannot be taken as a sign of failure.
    const HWND first = k_.Construct(nullptr, 0);
    EXPECT_EQ(first, 0u) << "the window exists only while the sheet runs";
    auto* sheet = dynamic_cast<ui::PropertySheet*>(QApplication::topLevelWidgets().value(0));
    // The handle does not lead to the widget, so the sheet is looked for among Qt's top-level
    // widgets; the first of them need not be a property sheet.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = dynamic_cast<ui::PropertySheet*>(w))
            sheet = s;
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), "KOVA Properties");
    EXPECT_EQ(sheet->PageCount(), 2);
    EXPECT_EQ(k_.GetSelInputChannel(first), -1);
    EXPECT_EQ(k_.AddInputPage(first, 1), -1);
    EXPECT_EQ(k_.AddDetailPage(first), -1);
    EXPECT_EQ(k_.AddCompressPage(first), -1);
    // The Sync Rec page is already there, so the call answers with its index, 0, and adds no
    // second one.
    EXPECT_EQ(k_.AddSyncRecPage(first), 0);
    // Two pages have the indices 0 and 1, so 2 is just past the end and must remove nothing.
    EXPECT_EQ(k_.RemovePage(first, 2), FALSE);
    EXPECT_EQ(k_.RemovePage(first, 0), TRUE);
    EXPECT_EQ(sheet->PageCount(), 1);
    EXPECT_EQ(k_.AddSyncRecPage(first), 1) << "the page now follows the detail page";
    EXPECT_EQ(k_.SetActivePage(first, 2), FALSE);
    EXPECT_EQ(k_.SetActivePage(first, 1), TRUE);

    // A second sheet not running: every lookup finds the first.
    ASSERT_EQ(k_.Construct("Board", 0), 0u);
    // Both sheets have handle 0. The answer 1 identifies the first, whose Sync Rec page was moved
    // behind the detail page; the untouched second sheet would answer 0.
    EXPECT_EQ(k_.AddSyncRecPage(0), 1);
    EXPECT_EQ(k_.Destruct(0), TRUE);
    EXPECT_EQ(k_.AddSyncRecPage(0), 0) << "the second sheet is the first now";
    EXPECT_EQ(k_.Destruct(0), TRUE);
    EXPECT_EQ(k_.Destruct(0), FALSE);
}

TEST_F(Sheet, EveryChangeIsInForceAtOnceCancelPutsItBackAndOkKeepsIt)
{
    StartBoard("ntsc", {"--board-type", "3", "--variant-b", "16"});
    ASSERT_EQ(k_.Construct(nullptr, 0), 0u);
    AnswerDialogs({});
    // Declared outside the lambda because it is filled while the sheet is open and compared after
    // Cancel has undone the changes.
    std::map<std::string, int> during;
    const int result = Run(0, [&](ui::PropertySheet& sheet) {
        // Sync Rec: the start by slider, the end typed, the steps by the
        // edit box's arrow key.
        auto* startSlider = Control<ui::Trackbar>(sheet, 0, 2100);
        startSlider->setFocus();
        // The slider starts at the stored 5, and each Left key takes one off: 5, 4, 3.
        QTest::keyClick(startSlider, Qt::Key_Left);
        QTest::keyClick(startSlider, Qt::Key_Left);
        EXPECT_EQ(Stored(270), 3);
        EXPECT_EQ(Control<QLineEdit>(sheet, 0, 2110)->text(), "3");
        EXPECT_EQ(Control<QLabel>(sheet, 0, 2130)->text(), "File playback will start 3 frames late");

        auto* endEdit = Control<QLineEdit>(sheet, 0, 2210);
        Type(endEdit, "-");
        EXPECT_EQ(Stored(271), -5) << "a lone minus sign writes nothing";
        // Type is not used here, since it would select the minus sign and replace it; the 7 has to
        // follow it to make -7.
        QTest::keyClicks(endEdit, "7");
        EXPECT_EQ(Stored(271), -7);
        EXPECT_EQ(Control<ui::Trackbar>(sheet, 0, 2200)->value(), -7);
        EXPECT_EQ(Control<QLabel>(sheet, 0, 2230)->text(), "Deck recording will stop 7 frames early");
        // 128, 0, 0 is 0x800000, the colour Explain gives for a value below 0.
        EXPECT_EQ(Control<QLabel>(sheet, 0, 2230)->palette().color(QPalette::WindowText), QColor(128, 0, 0));

        auto* stepsEdit = Control<QLineEdit>(sheet, 0, 1006);
        stepsEdit->setFocus();
        QTest::keyClick(stepsEdit, Qt::Key_Up);
        EXPECT_EQ(Stored(272), 1);
        EXPECT_EQ(Control<ui::Trackbar>(sheet, 0, 1005)->value(), 1);
        // Each digit typed is written while the number stays in range.
        Type(stepsEdit, "301");
        // The keys give 3, 30 and 301. The first two are written as they appear, so 30 is what
        // stays when 301 is refused.
        EXPECT_EQ(Stored(272), 30) << "outside the range nothing is written";
        sheet.PressOK();
        EXPECT_TRUE(sheet.isVisible()) << "the sheet stays open while an entry is out of range";
        // A valid entry is needed before the page can be left: OnKillActive refuses as long as an
        // edit box is out of range, and SetActivePage(1) follows.
        Type(stepsEdit, "1");
        kova::transition_test::SaveScreenshot(&sheet, "kovaconf_syncrec");

        // Detailed Settings.
        sheet.SetActivePage(1);
        Click(Control<QCheckBox>(sheet, 1, 1002));
        EXPECT_EQ(Stored(260), 0);
        auto* pause = Control<QComboBox>(sheet, 1, 1003);
        pause->setFocus();
        QTest::keyClick(pause, Qt::Key_Down);
        QTest::keyClick(pause, Qt::Key_Down);
        EXPECT_EQ(Stored(261), 2);
        auto* format = Control<QComboBox>(sheet, 1, 1004);
        ASSERT_EQ(format->count(), 3);
        format->setFocus();
        // The list runs DV, DVCAM, DVCPRO, so two steps down from the default 260 pass 257 and end
        // at 258.
        QTest::keyClick(format, Qt::Key_Down);
        QTest::keyClick(format, Qt::Key_Down);
        EXPECT_EQ(format->currentText(), "DVCPRO");
        Click(Control<QCheckBox>(sheet, 1, 1019));
        kova::transition_test::SaveScreenshot(&sheet, "kovaconf_detail");

        // The second process has to read before PressCancel, while the changes are in force;
        // afterwards it would find the earlier values.
        during = ReadInAnotherProcess({270, 271, 272, 260, 261, 264, 273});
        sheet.PressCancel();
    });
    EXPECT_EQ(result, IDCANCEL);
    const std::vector<DialogRecord> shown = TakeDialogs();
    ASSERT_EQ(shown.size(), 2u);
    for (const DialogRecord& d : shown)
        EXPECT_EQ(d.text, "Please enter an integer between -300 and 300.");
    // The serial's bytes mirror the options given to StartBoard: 16 is the variant code and 3 the
    // board type.
    EXPECT_EQ(during, (std::map<std::string, int>{{"270", 3},
                                                  {"271", -7},
                                                  {"272", 1},
                                                  {"260", 0},
                                                  {"261", 2},
                                                  {"264", 258},
                                                  {"273", 1},
                                                  {"serial5", 16},
                                                  {"serial6", 3}}));
    // Cancel put every earlier value back.
    for (const auto& [id, value] :
         std::map<int, int>{{270, 5}, {271, -5}, {272, 0}, {260, 1}, {261, 0}, {264, 260}, {273, 0}})
        EXPECT_EQ(Stored(id), value) << id;

    // OK keeps what was changed, and the page shown last is remembered.
    EXPECT_EQ(Run(0,
                  [&](ui::PropertySheet& sheet) {
                      auto* format = Control<QComboBox>(sheet, 1, 1004);
                      // The page is made active before its control gets the focus and the key. One
                      // step down from DV gives DVCAM, stored as 257.
                      sheet.SetActivePage(1);
                      format->setFocus();
                      QTest::keyClick(format, Qt::Key_Down);
                      sheet.PressOK();
                  }),
              IDOK);
    EXPECT_EQ(Stored(264), 257);
    ASSERT_TRUE(k_.Destruct(0));
    // Checked again after Destruct, because destroying the sheet must not put back what OK kept.
    EXPECT_EQ(Stored(264), 257);
    // The fallback of -1 tells a missing entry from a remembered page 0.
    EXPECT_EQ(GetPrivateProfileInt("DVConfig", "DefaultPage", -1, "kovaconf.ini"), 1u);
    ASSERT_EQ(k_.Construct(nullptr, 0), 0u);
    Run(0, [](ui::PropertySheet& sheet) { EXPECT_EQ(sheet.ActiveIndex(), 1); });
    EXPECT_TRUE(k_.Destruct(0));
    EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(Sheet, ARefusedSettingIsReportedAndTheControlShowsTheStoredValue)
{
    StartBoard("ntsc");
    ASSERT_TRUE(KdvSetAdjustment(264, 258));
    ASSERT_EQ(k_.Construct(nullptr, 0), 0u);
    AnswerDialogs({});
    Run(0, [](ui::PropertySheet& sheet) {
        // No DVCPRO on this board: the stored 258 shows as DV.
        auto* format = Control<QComboBox>(sheet, 1, 1004);
        EXPECT_EQ(format->count(), 2);
        EXPECT_EQ(format->currentText(), "DV");
        EXPECT_FALSE(Control<QComboBox>(sheet, 1, 3200)->isEnabled()) << "this board's standard is fixed";
        // The list is disabled, but setting its index and sending the message directly still
        // reaches the page. That forces a write which this board refuses.
        ChooseStandard(sheet, 1);
        EXPECT_EQ(Stored(257), 0);
        EXPECT_EQ(Control<QComboBox>(sheet, 1, 3200)->currentText(), "NTSC");
    });
    const std::vector<DialogRecord> shown = TakeDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "The board did not take this setting (error 0x80040002).");
    EXPECT_TRUE(k_.Destruct(0));
    EXPECT_EQ(Stored(264), 258) << "shown as DV, kept as stored";
}

TEST_F(Sheet, ANewStandardRestartsTheBoardServiceWithIt)
{
    StartBoard("ntsc", {"--board-type", "3"});
    // Counts the service's starts by the "starting:" entries in its log; searching on from at + 1
    // keeps the same entry from being found twice.
    const auto starts = [this] {
        const std::string log = service_->ReadLog();
        int n = 0;
        for (std::size_t at = log.find("starting:"); at != std::string::npos; at = log.find("starting:", at + 1))
            ++n;
        return n;
    };
    AnswerDialogs({});
    // Changed and changed back: nothing to restart.
    ASSERT_EQ(k_.Construct(nullptr, 0), 0u);
    Run(0, [](ui::PropertySheet& sheet) {
        ChooseStandard(sheet, 1);
        EXPECT_EQ(Stored(257), 1);
        EXPECT_FALSE(Control<QCheckBox>(sheet, 1, 1002)->isEnabled()) << "PAL has no drop-frame time code";
        // Going back to the standard the page opened with cancels the need for a restart, so OK
        // shows no message and the count stays at 1.
        ChooseStandard(sheet, 0);
        EXPECT_EQ(Stored(257), 0);
        sheet.PressOK();
    });
    EXPECT_TRUE(k_.Destruct(0));
    EXPECT_TRUE(TakeDialogs().empty());
    EXPECT_EQ(starts(), 1);

    ASSERT_EQ(k_.Construct(nullptr, 0), 0u);
    Run(0, [](ui::PropertySheet& sheet) {
        ChooseStandard(sheet, 1);
        sheet.PressOK();
    });
    EXPECT_TRUE(k_.Destruct(0));
    const std::vector<DialogRecord> shown = TakeDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "To update system, Windows will restart.");
    // The new standard is already in the profile at this point, before the service has started
    // again.
    EXPECT_EQ(GetPrivateProfileInt("KOVA.kovacore", "VideoStandard", -1, "tirvane.ini"), 1u);

    // The programs on the board end as at a shutdown; the next one finds the
    // board in PAL.
    EndBoardUse();
    // The second start is awaited only after this process has let go of the board. TearDown calls
    // EndBoardUse again, where opened_ keeps the board from being closed twice.
    ASSERT_TRUE(kova::test::WaitUntil([&] { return starts() == 2; }, 60s)) << service_->ReadLog();
    // This process has left the board, so the values come from a fresh one. Byte 6 of the serial
    // is now 2, in line with the board type 2 in the log, where the service was started with type
    // 3.
    const std::map<std::string, int> after = ReadInAnotherProcess({257});
    EXPECT_EQ(after.at("257"), 1);
    EXPECT_EQ(after.at("serial6"), 2);
    EXPECT_NE(service_->ReadLog().find("board type 2, PAL"), std::string::npos);
}

} // namespace
