// KoNavi's index search, jump and IN/OUT editing through its windows,
// against a private board service playing tapes made by mkdvtape whose
// recordings and time codes are known.
#include "jumpdialogs.h"
#include "konavitest.h"
#include "kova/boardholder.h"
#include "navicontrols/naviprofile.h"
#include "searchdialogs.h"
#include "smalldialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <set>

namespace {

using namespace navi;
using namespace navi::test;

// Runs action on the next modal dialog of type T once it is shown.
template <class T> void OnModal(std::function<void(T*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (T* dialog = dynamic_cast<T*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(dialog);
        }
    });
    timer->start();
}

// Shows a function every event of one object.
class EventWatch : public QObject {
public:
    EventWatch(QObject* target, std::function<void(QEvent*)> seen) : seen_(std::move(seen))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        seen_(event);
        return false;
    }

private:
    std::function<void(QEvent*)> seen_;
};

std::string Tc(const CTimeCode& tc) { return TimecodeText(tc, false); }

class KoNaviSearchTest : public KoNaviTest {
protected:
    std::vector<tapeindex::IndexEntry>& Entries() { return frame_->Document().Index().Entries(); }

    void RunSearch(int mode, int sensitivityIndex = 0)
    {
        WriteNaviProfileInt("IndexSearch", "AccurateRadio", mode);
        WriteNaviProfileInt("IndexSearch", "SceneComboCurSelNum", sensitivityIndex);
        if (!frame_) {
            ASSERT_NO_FATAL_FAILURE(OpenNavigator());
        }
        ASSERT_TRUE(PumpUntil([&] { return CheckDeckReadyAt(start_, timeGetTime()) == 0; }, 10s));
        bool shot = false;
        OnModal<IndexSearchDialog>([&](IndexSearchDialog* dialog) {
            Save(dialog, "konavi-index-search-progress.png");
            dialog->endPauseMs = 0;
            EXPECT_FALSE(frame_->View()->Monitor().Monitoring()) << "the search has the deck, not the monitor";
            shot = true;
        });
        frame_->View()->StartIndexSearch(500, false);
        EXPECT_TRUE(shot);
        EXPECT_TRUE(PumpUntil([&] { return frame_->View()->Monitor().Monitoring(); }, 10s)) << "the monitor is back";
    }

    // Three recordings of 7 s, a day apart: the searches at speed need
    // recordings longer than the 5 s they go back from a break.
    void StartLongRecordings(int recordings = 3)
    {
        const std::string seconds = std::to_string(7 * recordings);
        ASSERT_NO_FATAL_FAILURE(StartBoardWithTape({"--seconds", seconds, "--recordings", std::to_string(recordings),
                                                    "--date", "2024-03-05T10:00:00", "--date-step", "86400"},
                                                   7 * recordings, "ntsc", 1));
    }

    // The deck's lead-ins at speed shortened: at 14 times normal speed the
    // 2 s the deck is given would pass over a short tape's recordings.
    void ShortLeadIns(DWORD ms) { frame_->View()->Search().leadIns = {ms, ms}; }

    // The jump winds to 8 frames before its target.
    void JumpWindsClose()
    {
        frame_->View()->Jump().Settings().frameStepSec = 0;
        frame_->View()->Jump().Settings().frameStepFrame = 8;
    }

    // A jump to the previous or next recording start through its dialog.
    std::string RunJob(int job)
    {
        std::string caption;
        OnModal<IndexSearchDialog>([&](IndexSearchDialog* dialog) {
            caption = dialog->windowTitle().toStdString();
            dialog->endPauseMs = 0;
        });
        frame_->View()->OnIndexCommand(job);
        EXPECT_EQ(caption, "Jump Search");
        const auto tc = DeckTimecode(kovadrv::ReadDeckStatus(static_cast<const BYTE*>(GetCordaxAddress())));
        return tc ? Tc(*tc) : "none";
    }

    // In, out and the recording day of each entry from the first'th on.
    std::string Found(std::size_t first = 0)
    {
        std::string found;
        for (std::size_t i = first; i < Entries().size(); ++i) {
            const CIndexData& e = *Entries()[i].data;
            found +=
                Tc(e.m_in) + "-" + Tc(e.m_out) + " day " + tapeindex::DateText(e.m_recordingTime).substr(8, 2) + "; ";
        }
        return found;
    }

    // The board's DV format as the view reads it when its monitor starts.
    void SetDvFormat(LONG format)
    {
        ASSERT_TRUE(KdvSetAdjustment(kAdjustDvFormat, format));
        frame_->View()->Monitor().StopMonitor();
        frame_->View()->Monitor().StartMonitor();
        ASSERT_TRUE(PumpUntil([&] { return frame_->View()->Monitor().Monitoring(); }, 10s));
    }
};

} // namespace

// Three recordings a day apart, 3 s each: one entry at each start, each
// ending a frame before the next, the last at the tape's last time code.
TEST_F(KoNaviSearchTest, SlowSearchFindsEveryRecording)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_NO_FATAL_FAILURE(RunSearch(2));
    ASSERT_EQ(Entries().size(), 3u);
    const char* in[] = {"00:00:00:00", "00:00:03:00", "00:00:06:00"};
    const char* out[] = {"00:00:02:29", "00:00:05:29", "00:00:08:29"};
    for (std::size_t i = 0; i < 3; ++i) {
        const CIndexData& e = *Entries()[i].data;
        EXPECT_EQ(Tc(e.m_in), in[i]) << i;
        EXPECT_EQ(Tc(e.m_out), out[i]) << i;
        EXPECT_EQ(e.m_navigatorMode, 1u) << "dated " << i;
        EXPECT_EQ(tapeindex::DateText(e.m_recordingTime).substr(0, 10).back(), "567"[i]) << i;
        EXPECT_FALSE(e.m_thumbnail.m_bytes.empty()) << "a thumbnail " << i;
    }
    EXPECT_TRUE(frame_->Document().IsModified());
    EXPECT_EQ(frame_->View()->List()->Model().Count(), 3);
    EXPECT_EQ(memory_.Load(koedit::KOVA_CAPTURE_BUSY_FLAG), 0u);
}

// The standard search polls the deck's date at speed; at each break it
// goes back and finds the recording's first frame at normal speed, so the
// entries start exactly on the recordings; the last ends where the polls
// last saw a date: inside the last recording, up to the tape's end (how
// close to the end depends on how soon a busy machine polls at speed).
TEST_F(KoNaviSearchTest, StandardSearchFindsEachBreakExactly)
{
    ASSERT_NO_FATAL_FAILURE(StartLongRecordings());
    WriteNaviProfileInt("IndexSearch", "AccurateRadio", 1);
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    ASSERT_NO_FATAL_FAILURE(RunSearch(1));
    ASSERT_EQ(Entries().size(), 3u) << Found();
    const char* in[] = {"00:00:00:00", "00:00:07:00", "00:00:14:00"};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Tc(Entries()[i].data->m_in), in[i]) << Found();
    EXPECT_EQ(Tc(Entries()[0].data->m_out), "00:00:06:29");
    EXPECT_EQ(Tc(Entries()[1].data->m_out), "00:00:13:29");
    const LONG lastOut = TimecodeToFrameNumber(Entries()[2].data->m_out, false, false);
    EXPECT_GT(lastOut, 14 * 30) << Found();
    EXPECT_LE(lastOut, 21 * 30 - 1) << Found();
    EXPECT_EQ(Entries()[1].data->m_navigatorMode, 1u) << "dated";
    EXPECT_EQ(tapeindex::DateText(Entries()[2].data->m_recordingTime).substr(0, 10), "2024/03/07");
    EXPECT_FALSE(Entries()[2].data->m_thumbnail.m_bytes.empty());
    EXPECT_EQ(memory_.Load(koedit::KOVA_CAPTURE_BUSY_FLAG), 0u);
}

// Recordings of 10 s between stretches of blank tape, each starting its
// time code at 00:00:00:00 again, as a camcorder does after blank tape. At
// each blank stretch the standard search steps back onto the recording's
// last dated frame; the recording after it starts at its time code 0.
// Recordings and blank stretches are long beside the way the deck runs at
// speed while the search waits for the processor on a busy machine: on the
// board's real clock, for at twice its speed a recording passed between two
// polls at speed, and its end was never looked for.
TEST_F(KoNaviSearchTest, StandardSearchAcrossBlankStretches)
{
    // 2697 frames: recordings of 300 frames at 0, 899 and 1798, with 599
    // blank frames after each.
    ASSERT_NO_FATAL_FAILURE(
        StartBoardWithTape({"--seconds", "90", "--recordings", "3", "--blank", "20", "--blank-end", "20",
                            "--timecode-restart", "--date", "2024-03-05T10:00:00", "--date-step", "86400"},
                           90, "ntsc", 1));
    WriteNaviProfileInt("IndexSearch", "AccurateRadio", 1);
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    ASSERT_NO_FATAL_FAILURE(RunSearch(1));
    EXPECT_EQ(Found(), "00:00:00:00-00:00:09:29 day 05; 00:00:00:00-00:00:09:29 day 06; "
                       "00:00:00:00-00:00:09:29 day 07; ");
    for (const auto& e : Entries())
        EXPECT_FALSE(e.data->m_thumbnail.m_bytes.empty());
    EXPECT_EQ(memory_.Load(koedit::KOVA_CAPTURE_BUSY_FLAG), 0u);
}

// Recordings whose dates lie 5 s apart at their joins (at 7 and 14 s) in
// the deck variants: a DVCPRO deck needs more than 5 s and "Sp" more than
// 9 s at speed, so neither sees a break there; DVCAM and DVCPRO decks are
// not located to the tape's first frame, so their first entry starts where
// the deck paused after the rewind; "Vr" runs at speed a while before its
// first poll and finds the same breaks as the plain deck.
struct DeckVariant {
    const char* name;
    LONG format; // the board's DV format: 0 DV, 257 DVCAM, 258 DVCPRO
    int vr, sp;
    const char* starts; // of the entries after the first
    bool firstAtZero;
};

class KoNaviDeckVariantTest : public KoNaviSearchTest {
protected:
    void Run(const std::vector<DeckVariant>& variants)
    {
        ASSERT_NO_FATAL_FAILURE(StartBoardWithTape(
            {"--seconds", "21", "--recordings", "3", "--date", "2024-03-05T10:00:00", "--date-step", "4"}, 21, "ntsc",
            1));
        WriteNaviProfileInt("IndexSearch", "AccurateRadio", 1);
        ASSERT_NO_FATAL_FAILURE(OpenNavigator());
        ShortLeadIns(300);
        const LONG format = KdvGetAdjustment(kAdjustDvFormat);
        for (const DeckVariant& v : variants) {
            SetDvFormat(v.format == 0 ? format : v.format);
            frame_->View()->Search().Profile().vr = v.vr;
            frame_->View()->Search().Profile().sp = v.sp;
            const std::size_t first = Entries().size();
            ASSERT_NO_FATAL_FAILURE(RunSearch(1));
            ASSERT_GT(Entries().size(), first) << v.name;
            const LONG in = TimecodeToFrameNumber(Entries()[first].data->m_in, false, false);
            if (v.firstAtZero)
                EXPECT_EQ(in, 0) << v.name;
            else
                EXPECT_LT(in, 60) << v.name << ": where the deck paused";
            std::string starts;
            for (std::size_t i = first + 1; i < Entries().size(); ++i) {
                starts += Tc(Entries()[i].data->m_in) + " ";
                EXPECT_EQ(TimecodeToFrameNumber(Entries()[i - 1].data->m_out, false, false),
                          TimecodeToFrameNumber(Entries()[i].data->m_in, false, false) - 1)
                    << v.name << " " << Found(first);
            }
            EXPECT_EQ(starts, v.starts) << v.name;
            const LONG lastOut = TimecodeToFrameNumber(Entries().back().data->m_out, false, false);
            EXPECT_GT(lastOut, 14 * 30) << v.name << " " << Found(first);
            EXPECT_LE(lastOut, 21 * 30 - 1) << v.name << " " << Found(first);
        }
        SetDvFormat(format);
    }
};

TEST_F(KoNaviDeckVariantTest, StandardSearchOnDvcamAndDvcproDecks)
{
    Run({{"DV", 0, 0, 0, "00:00:07:00 00:00:14:00 ", true},
         {"DVCAM", 257, 0, 0, "00:00:07:00 00:00:14:00 ", false},
         {"DVCPRO", 258, 0, 0, "", false}});
}

TEST_F(KoNaviDeckVariantTest, StandardSearchWithVrAndSp)
{
    ASSERT_NO_FATAL_FAILURE(Run({{"Vr", 0, 1, 0, "00:00:07:00 00:00:14:00 ", true}, {"Sp", 0, 0, 1, "", true}}));
}

// Interval search (1 minute) on a drop-frame tape of two recordings with
// blank tape between them, the second counting its time code from 0 again:
// an entry at each whole minute of time code (there is no 00:01:00;00: the
// mark falls on 00:01:00;02); the blank stretch ends the entry before it at
// the last time code seen, and the marks count again from the next
// recording's first frame.
TEST_F(KoNaviSearchTest, IntervalSearchMarksWholeMinutes)
{
    // 3746 frames: recordings [0, 1828) and [1918, 3746), time codes 0-1827.
    ASSERT_NO_FATAL_FAILURE(StartBoardWithTape(
        {"--seconds", "125", "--recordings", "2", "--blank", "3", "--drop-frame", "--timecode-restart"}, 125, "ntsc",
        2));
    WriteNaviProfileInt("IndexSearch", "AccurateRadio", 3);
    WriteNaviProfileInt("IndexSearch", "ComboCurSelNum", 0);
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    ASSERT_NO_FATAL_FAILURE(RunSearch(3));
    EXPECT_EQ(Found(), "00:00:00:00-00:00:59:29 day 01; 00:01:00:02-00:01:00:29 day 01; "
                       "00:00:00:00-00:00:59:29 day 01; 00:01:00:02-00:01:00:29 day 01; ");
    for (const auto& e : Entries())
        EXPECT_FALSE(e.data->m_thumbnail.m_bytes.empty());
}

// On a DVCAM deck the tape is not located to its first frame: the marks
// count from where the deck paused after the rewind, keeping its seconds
// and frames. How far the deck plays before that pause depends on how soon a
// busy machine sees it play: the tape runs on 15 s past the first minute,
// so that the next mark lies on it.
TEST_F(KoNaviSearchTest, IntervalSearchOnDvcamCountsFromWhereItStarts)
{
    ASSERT_NO_FATAL_FAILURE(StartBoardWithTape({"--seconds", "75", "--drop-frame"}, 75, "ntsc", 2));
    WriteNaviProfileInt("IndexSearch", "AccurateRadio", 3);
    WriteNaviProfileInt("IndexSearch", "ComboCurSelNum", 0);
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    const LONG format = KdvGetAdjustment(kAdjustDvFormat);
    SetDvFormat(257);
    ASSERT_NO_FATAL_FAILURE(RunSearch(3));
    SetDvFormat(format);
    ASSERT_EQ(Entries().size(), 2u) << Found();
    CTimeCode mark = Entries()[0].data->m_in;
    // The play and pause after the rewind run more than ten frames.
    EXPECT_GT(TimecodeToFrameNumber(mark, false, true), 10) << "not located to the first frame: " << Found();
    EXPECT_EQ(mark.m_minutes, 0) << Found();
    ++mark.m_minutes;
    // A mark on a minute's frames 0 or 1 falls on its frame 2.
    mark.m_frames = std::max<WORD>(mark.m_frames, mark.m_seconds == 0 ? 2 : 0);
    EXPECT_EQ(Tc(Entries()[1].data->m_in), Tc(mark)) << Found();
    EXPECT_EQ(TimecodeToFrameNumber(Entries()[0].data->m_out, false, true),
              TimecodeToFrameNumber(Entries()[1].data->m_in, false, true) - 1);
}

// The fast search inspects the frames captured at speed (14 frames apart)
// once the deck has come up to speed, a few seconds into the tape: an entry
// for each break after that, with the new recording's date, at the newest
// frame captured when the break was seen (later while the worker waits for
// a thumbnail), inside that recording; the last ends at the last time code
// captured.
TEST_F(KoNaviSearchTest, FastSearchFindsEachBreakAtSpeed)
{
    ASSERT_NO_FATAL_FAILURE(StartLongRecordings(4));
    WriteNaviProfileInt("IndexSearch", "AccurateRadio", 0);
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    ShortLeadIns(0);
    ASSERT_NO_FATAL_FAILURE(RunSearch(0));
    ASSERT_GE(Entries().size(), 3u) << Found();
    ASSERT_LE(Entries().size(), 4u) << Found();
    EXPECT_EQ(Tc(Entries()[0].data->m_in), "00:00:00:00");
    const std::size_t n = Entries().size();
    for (std::size_t i = 1; i < n; ++i) {
        // The last entries are the last recordings.
        const LONG recording = LONG(i + 4 - n);
        const LONG in = TimecodeToFrameNumber(Entries()[i].data->m_in, false, false);
        EXPECT_GE(in, recording * 210) << Found();
        EXPECT_LT(in, recording * 210 + 210) << Found();
        EXPECT_EQ(tapeindex::DateText(Entries()[i].data->m_recordingTime).substr(8, 2),
                  std::to_string(5 + recording).insert(0, 1, '0'))
            << Found();
        EXPECT_EQ(TimecodeToFrameNumber(Entries()[i - 1].data->m_out, false, false), in - 1) << Found();
    }
    const LONG lastOut = TimecodeToFrameNumber(Entries().back().data->m_out, false, false);
    EXPECT_GE(lastOut, 28 * 30 - 1 - 28) << Found();
}

// The jumps to the next and previous recording start land on the
// recordings' first frames. Without its lead-in the jump back finds the
// start of the recording the tape stands in (a deck given its 3 s at speed
// passes it first); given those 3 s from the second recording it reaches
// the tape's start, and the first frame is its previous start. A
// start passed while the deck comes up to speed is still the next one.
TEST_F(KoNaviSearchTest, NextAndPreviousRecordingStart)
{
    ASSERT_NO_FATAL_FAILURE(StartLongRecordings());
    // The frame steps onto the start begin a few frames before it (the
    // polls at speed see every 14th frame).
    WriteNaviProfileInt("IndexSearch", "NextPrevPreRollSec", 0);
    WriteNaviProfileInt("IndexSearch", "NextPrevPreRollFrame", -15);
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    JumpWindsClose();
    ShortLeadIns(300);
    ASSERT_TRUE(PumpUntil([&] { return CheckDeckReadyAt(start_, timeGetTime()) == 0; }, 10s));
    EXPECT_EQ(RunJob(kJobNextStart), "00:00:07:00");
    EXPECT_TRUE(DeckMode() == deck::kModeForwardPause || DeckMode() == deck::kModeReversePause) << DeckMode();
    // Travelling back, the break is seen from the recording before it.
    ShortLeadIns(0);
    frame_->View()->Search().Profile().nextPrevPreRollFrame = -28;
    EXPECT_EQ(RunJob(kJobPreviousStart), "00:00:07:00");
    ShortLeadIns(SearchLeadIns{}.reverse);
    EXPECT_EQ(RunJob(kJobPreviousStart), "00:00:00:00");
    // 0.4 s at speed from 00:00:06:00 passes 00:00:07:00 before the first
    // poll (and stops well before the tape's end).
    ShortLeadIns(400);
    frame_->View()->JumpTo(180);
    ASSERT_EQ(frame_->View()->Jump().GetTapePosition(), 180);
    EXPECT_EQ(RunJob(kJobNextStart), "00:00:07:00");
    EXPECT_TRUE(Entries().empty());
}

// A tape whose recordings carry dates but no time code: an entry needs a
// time code, so the standard search, which finds each recording's first
// frame by its dates, ends without one; the jumps to a recording start
// cannot start and say so.
TEST_F(KoNaviSearchTest, TapeWithoutTimecode)
{
    ASSERT_NO_FATAL_FAILURE(StartBoardWithTape({"--seconds", "21", "--recordings", "3", "--date", "2024-03-05T10:00:00",
                                                "--date-step", "86400", "--no-timecode"},
                                               21, "ntsc", 2));
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    TakeDialogs();
    for (int job : {kJobPreviousStart, kJobNextStart}) {
        ASSERT_TRUE(PumpUntil([&] { return CheckDeckReadyAt(start_, timeGetTime()) == 0; }, 10s));
        EXPECT_EQ(RunJob(job), "none");
        const std::vector<DialogRecord> dialogs = TakeDialogs();
        ASSERT_EQ(dialogs.size(), 1u) << job;
        EXPECT_EQ(dialogs[0].text, "Can't start search at the present tape position <KOVA>") << job;
    }
    ASSERT_NO_FATAL_FAILURE(RunSearch(1));
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(TakeDialogs().empty());
    EXPECT_EQ(memory_.Load(koedit::KOVA_CAPTURE_BUSY_FLAG), 0u);
}

// Scene search: every picture change inside a recording is an entry too,
// made by the JPEG thread.
TEST_F(KoNaviSearchTest, SceneSearchFindsThePictureChanges)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_NO_FATAL_FAILURE(RunSearch(5));
    // Three recordings of two pictures each.
    std::string found;
    for (const auto& e : Entries())
        found += Tc(e.data->m_in) + "-" + Tc(e.data->m_out) + " ";
    ASSERT_EQ(Entries().size(), 6u) << found;
    EXPECT_EQ(Tc(Entries()[2].data->m_in), "00:00:03:00");
    EXPECT_EQ(Tc(Entries()[5].data->m_out), "00:00:08:29");
    for (const auto& e : Entries())
        EXPECT_FALSE(e.data->m_thumbnail.m_bytes.empty());
}

// Each scene entry ends where the next begins: the list draws the entry
// again when the next one closes it, so after the search it shows what the
// file keeps. The new list is unsaved: File New asks to save it first, and
// the file saved then reads back as the list showed it.
TEST_F(KoNaviSearchTest, SceneSearchListShowsWhatItSaves)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_NO_FATAL_FAILURE(RunSearch(5));
    ASSERT_GE(Entries().size(), 2u);
    EXPECT_TRUE(frame_->Document().IsModified()) << "entries the search adds";
    IndexListWindow* list = frame_->View()->List();
    list->repaint();
    Save(frame_.get(), "konavi-list-after-scene-search.png");
    std::vector<std::string> shown;
    for (int i = 0; i < list->Model().Count(); ++i) {
        const IndexRowData* row = list->Drawn(list->Model().RowAt(i));
        ASSERT_NE(row, nullptr) << i;
        shown.push_back(Tc(row->in) + "-" + Tc(row->out) + " " + (row->duration ? Tc(*row->duration) : "none"));
    }

    const std::string saved = Folders().Path("scene.rnl");
    TakeDialogs();
    AnswerDialogs({{IDYES, {}}, {IDOK, {saved}}});
    QTest::keyClick(frame_.get(), Qt::Key_N, Qt::ControlModifier);
    const std::vector<DialogRecord> asked = TakeDialogs();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "Save changes to Untitled?");
    EXPECT_EQ(asked[1].kind, DialogKind::FileDialog);
    EXPECT_EQ(list->Model().Count(), 0) << "the new list";
    EXPECT_FALSE(frame_->Document().IsModified());

    tapeindex::TapeIndex file(tapeindex::kStillCodecLibrary);
    ASSERT_EQ(file.Read(saved), tapeindex::ReadResult::ok);
    ASSERT_EQ(file.Entries().size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const CIndexData& e = *file.Entries()[i].data;
        const LONG length =
            TimecodeToFrameNumber(e.m_out, false, false) - TimecodeToFrameNumber(e.m_in, false, false) + 1;
        ASSERT_GT(length, 1) << "every scene runs to the next " << i;
        EXPECT_EQ(shown[i], Tc(e.m_in) + "-" + Tc(e.m_out) + " " +
                                Tc(FrameNumberToTimecode(static_cast<DWORD>(length), false, false)))
            << i;
    }
}

// File New on a list the user has not saved asks first; Cancel keeps the
// list, No lets it go.
TEST_F(KoNaviSearchTest, NewAsksBeforeAnUnsavedListGoes)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_NO_FATAL_FAILURE(RunSearch(2));
    ASSERT_EQ(Entries().size(), 3u);
    TakeDialogs();
    AnswerDialogs({{IDCANCEL, {}}});
    QTest::keyClick(frame_.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(TakeDialogs().size(), 1u);
    EXPECT_EQ(frame_->View()->List()->Model().Count(), 3) << "kept";
    EXPECT_TRUE(frame_->Document().IsModified());
    AnswerDialogs({{IDNO, {}}});
    QTest::keyClick(frame_.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(TakeDialogs().size(), 1u);
    EXPECT_EQ(frame_->View()->List()->Model().Count(), 0) << "let go";
    EXPECT_TRUE(Entries().empty());
}

// The search's box says only "Searching...": while it runs, the deck
// status strip beside it shows the tape running and the panes count the
// entries as they come.
TEST_F(KoNaviSearchTest, TheSearchShowsThePositionAndTheEntriesFound)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    std::set<std::string> positions;
    std::set<QString> counts;
    const QRect strip(0, 195, 260, 110);
    EventWatch paints(frame_->View(), [&](QEvent* event) {
        if (event->type() != QEvent::Paint || !dynamic_cast<IndexSearchDialog*>(QApplication::activeModalWidget()))
            return;
        if (!static_cast<QPaintEvent*>(event)->region().intersects(strip) || DeckMode() != deck::kModePlaying)
            return;
        if (const auto tc = DeckTimecode(kovadrv::ReadDeckStatus(static_cast<const BYTE*>(GetCordaxAddress()))))
            positions.insert(Tc(*tc));
    });
    QTimer panes;
    QObject::connect(&panes, &QTimer::timeout, [&] {
        if (dynamic_cast<IndexSearchDialog*>(QApplication::activeModalWidget()))
            counts.insert(frame_->PaneText(1).trimmed());
    });
    panes.start(20);
    ASSERT_NO_FATAL_FAILURE(RunSearch(2));
    EXPECT_GE(positions.size(), 10u) << "the strip follows the tape";
    for (const char* count : {"1 /     1", "2 /     2", "3 /     3"})
        EXPECT_TRUE(counts.contains(count)) << count;
}

// Cancel while scene hits are on their way: nothing is appended once the
// dialog has closed, and the hits still queued are freed (the sanitizer
// run checks the leaks).
TEST_F(KoNaviSearchTest, CancelWithThumbnailsPending)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    WriteNaviProfileInt("IndexSearch", "AccurateRadio", 5);
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    ASSERT_TRUE(PumpUntil([&] { return CheckDeckReadyAt(start_, timeGetTime()) == 0; }, 10s));
    OnModal<IndexSearchDialog>([&](IndexSearchDialog* dialog) {
        // Cancel as soon as the first scene entry is in.
        auto* poll = new QTimer(dialog);
        QObject::connect(poll, &QTimer::timeout, [this, dialog] {
            if (Entries().size() >= 2)
                dialog->Send(WM_COMMAND, IDCANCEL, 0);
        });
        poll->start(1);
    });
    frame_->View()->StartIndexSearch(500, false);
    const std::size_t closedWith = Entries().size();
    EXPECT_GE(closedWith, 2u);
    EXPECT_LT(closedWith, 6u);
    QTest::qWait(1500);
    EXPECT_EQ(Entries().size(), closedWith);
    EXPECT_FALSE(frame_->View()->Search().IsBusy());
    EXPECT_TRUE(WaitUntil([] { return DeckMode() == deck::kModeStopped; }, 20s));
}

// The session ends while a search runs: the worker stops, and the main
// frame gives the device library's notification up.
TEST_F(KoNaviSearchTest, EndSessionStopsTheWorkers)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    WriteNaviProfileInt("IndexSearch", "AccurateRadio", 2);
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    ASSERT_TRUE(PumpUntil([&] { return CheckDeckReadyAt(start_, timeGetTime()) == 0; }, 10s));
    bool ended = false;
    OnModal<IndexSearchDialog>([&](IndexSearchDialog* dialog) {
        dialog->endPauseMs = 0;
        EXPECT_TRUE(PumpUntil([&] { return !Entries().empty(); }, 30s));
        EXPECT_TRUE(frame_->View()->Search().IsBusy());
        frame_->EndSession();
        ended = !frame_->View()->Search().IsBusy();
        EXPECT_NE(GetCallbackWindowHandle(), frame_->Hwnd());
        dialog->Send(WM_COMMAND, IDCANCEL, 0);
    });
    frame_->View()->StartIndexSearch(500, false);
    EXPECT_TRUE(ended);
    EXPECT_EQ(memory_.Load(koedit::KOVA_CAPTURE_BUSY_FLAG), 0u);
}

// The settings dialog: choosing a precision sets its flags and enables its
// own controls at once.
TEST_F(KoNaviSearchTest, SettingsDialog)
{
    IndexSearchSettingsDialog dialog(nullptr, 4, 2, 1);
    dialog.Start();
    dialog.show();
    EXPECT_TRUE(dialog.interval && dialog.slow);
    EXPECT_TRUE(dialog.Item(IndexSearchSettingsDialog::IDC_INTERVAL)->isEnabled());
    Save(&dialog, "konavi-index-search-settings.png");
    dialog.ItemAs<QRadioButton>(1080)->click();
    EXPECT_FALSE(dialog.interval || dialog.slow);
    EXPECT_FALSE(dialog.Item(IndexSearchSettingsDialog::IDC_INTERVAL)->isEnabled());
    dialog.ItemAs<QRadioButton>(1081)->click();
    EXPECT_TRUE(dialog.Item(IndexSearchSettingsDialog::IDC_SENSITIVITY)->isEnabled());
    EXPECT_FALSE(dialog.Item(IndexSearchSettingsDialog::IDC_INTERVAL)->isEnabled());
    dialog.ItemAs<QRadioButton>(1025)->click();
    dialog.ItemAs<QComboBox>(IndexSearchSettingsDialog::IDC_INTERVAL)->setCurrentIndex(4);
    dialog.Send(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(dialog.mode, 4);
    EXPECT_EQ(dialog.intervalIndex, 4) << "5 Minutes";
}

TEST_F(KoNaviSearchTest, SmallDialogs)
{
    const std::pair<const char*, int> typed[] = {{"20", 15}, {"0", 1}, {"-3", 15}, {"7", 7}, {"x", 1}};
    for (const auto& [text, shown] : typed)
        EXPECT_EQ(ClampPreroll(text), shown) << text;

    EditCommentDialog comment(nullptr, "one");
    comment.show();
    comment.Edit()->moveCursor(QTextCursor::End);
    QTest::keyClick(comment.Edit(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(comment.Edit(), Qt::Key_J, Qt::ControlModifier);
    QTest::keyClick(comment.Edit(), Qt::Key_M, Qt::ControlModifier);
    QTest::keyClick(comment.Edit(), Qt::Key_I, Qt::ControlModifier);
    QTest::keyClicks(comment.Edit(), " two");
    EXPECT_EQ(comment.Edit()->toPlainText(), "one two");
    QTest::keyClick(comment.Edit(), Qt::Key_Return);
    EXPECT_EQ(comment.result(), IDOK);
    EXPECT_EQ(comment.comment, "one two");
}

// The Jump dialog typed with a time code drives the tape there through the
// jump search's progress dialog, then stays open.
TEST_F(KoNaviSearchTest, JumpDialogDrivesTheTape)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    frame_->View()->Jump().Settings().frameStepSec = 0;
    frame_->View()->Jump().Settings().frameStepFrame = 8;
    ASSERT_TRUE(PumpUntil([&] { return CheckDeckReadyAt(start_, timeGetTime()) == 0; }, 10s));
    bool landed = false;
    OnModal<NaviJumpDialog>([&](NaviJumpDialog* dialog) {
        Save(dialog, "konavi-jump.png");
        // Typed, then left: the edit commits its time code.
        dialog->ItemAs<QLineEdit>(NaviJumpDialog::IDC_TIMECODE)->setText("00:00:04;10");
        dialog->Send(WM_COMMAND, (WPARAM{EN_KILLFOCUS} << 16) | NaviJumpDialog::IDC_TIMECODE, 0);
        EXPECT_EQ(dialog->currentFrame, 130);
        dialog->Send(WM_COMMAND, IDOK, 0);
        const LONG at = frame_->View()->Jump().GetTapePosition();
        landed = at == 130;
        EXPECT_EQ(at, 130);
        EXPECT_TRUE(dialog->isVisible()) << "the jump dialog stays open";
        dialog->Send(WM_COMMAND, IDOK, 0);
    });
    frame_->View()->OnIndexCommand(502);
    EXPECT_TRUE(landed);
    EXPECT_FALSE(frame_->View()->JumpInProgress());

    // "Deck control..." edits the jump's pre-roll.
    OnModal<PrerollDialog>([&](PrerollDialog* dialog) {
        EXPECT_EQ(dialog->ItemAs<QLineEdit>(PrerollDialog::IDC_PREROLL)->text(),
                  QString::number(frame_->View()->Jump().Settings().preroll));
        dialog->ItemAs<QLineEdit>(PrerollDialog::IDC_PREROLL)->setText("12");
        dialog->Send(WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(frame_->RunCommand(6600));
    EXPECT_EQ(frame_->View()->Jump().Settings().preroll, 12);
}

// IN and OUT set from the playing deck, then applied: a new entry with the
// two points in order and the list's total.
TEST_F(KoNaviSearchTest, InAndOutFromTheDeck)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    frame_->View()->Jump().Settings().frameStepSec = 0;
    frame_->View()->Jump().Settings().frameStepFrame = 8;
    ASSERT_TRUE(PumpUntil([&] { return CheckDeckReadyAt(start_, timeGetTime()) == 0; }, 10s));
    QString total;
    frame_->View()->setPane = [&](int pane, const QString& text) {
        if (pane == 2)
            total = text;
    };
    frame_->View()->JumpTo(150);
    // While the grab runs (it lets messages through), the command shows the
    // wait cursor and a second start of it does nothing.
    bool seenBusy = false, seenWait = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!frame_->View()->InOutBusy(505))
            return;
        seenBusy = true;
        seenWait = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        const std::string before = frame_->View()->InOut().InText();
        frame_->View()->OnIndexCommand(505);
        EXPECT_EQ(frame_->View()->InOut().InText(), before);
        EXPECT_TRUE(frame_->View()->InOutBusy(505));
        during.stop();
    });
    during.start(1);
    frame_->View()->OnIndexCommand(505);
    during.stop();
    EXPECT_TRUE(seenBusy);
    EXPECT_TRUE(seenWait);
    EXPECT_FALSE(frame_->View()->InOutBusy(505));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    frame_->View()->JumpTo(60);
    frame_->View()->OnIndexCommand(506);
    // The board counts NTSC time code in drop-frame.
    EXPECT_EQ(frame_->View()->InOut().InText(), "00:00:02;00");
    EXPECT_EQ(frame_->View()->InOut().OutText(), "00:00:05;00");
    frame_->View()->OnIndexCommand(507);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Tc(Entries()[0].data->m_in), "00:00:02:00");
    EXPECT_EQ(Tc(Entries()[0].data->m_out), "00:00:05:00");
    EXPECT_FALSE(Entries()[0].data->m_thumbnail.m_bytes.empty());
    EXPECT_EQ(total.toStdString(), "0000:00:03;01");

    // A double click on the entry takes the tape to its IN point.
    frame_->View()->JumpTo(200);
    ASSERT_EQ(frame_->View()->Jump().GetTapePosition(), 200);
    frame_->View()->List()->notify(kListDoubleClick, frame_->View()->List()->Model().LastRow());
    EXPECT_EQ(frame_->View()->Jump().GetTapePosition(), 60);
}

// KoAudio, the real program, holds the board when KoNavi starts beside it:
// KoNavi's deck panel plays the tape, its monitor shows the deck's frames,
// and its slow search finds every recording; back in KoAudio, KoAudio takes
// the board again and closes cleanly.
TEST_F(KoNaviSearchTest, SearchesTheTapeAfterKoAudioHeldTheBoard)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    kova::test::BoardHolder koaudio(memory_);
    const HWND audio = koaudio.Start("koaudio", {}, ChildDialogEnvironment({}));
    ASSERT_NE(audio, 0u);

    // KoNavi's window comes to the front while its start lock is held.
    ASSERT_TRUE(OwnerWordClaim(memory_.Word(koedit::KOVA_START_LOCK_FLAG)));
    kova::test::Deactivate(audio);
    ASSERT_NO_FATAL_FAILURE(OpenNavigator());
    kova::test::Activate(frame_->Hwnd());
    ASSERT_TRUE(
        PumpUntil([&] { return kova::test::HoldsBoard(memory_, frame_->Hwnd(), getpid()); }, kova::test::kBoardWait))
        << "callback " << GetCallbackWindowHandle() << ", released " << memory_.Load(koedit::KOVA_BOARD_RELEASED_FLAG)
        << ", holder " << memory_.Load(koedit::KOVA_BOARD_HOLDER);

    // The deck panel plays the tape; the monitor shows the deck's frames.
    const overlaywnd::OverlayPreviewWindow& window =
        dynamic_cast<PreviewMonitorWindow&>(frame_->View()->Monitor()).Window();
    ClickDeckButton(310);
    ASSERT_TRUE(PumpUntil([&] { return DeckMode() == deck::kModePlaying; }, 10s)) << DeckMode();
    EXPECT_TRUE(PumpUntil([&] { return !window.Placeholder(); }, kova::test::kBoardWait));
    const DWORD seen = ZELGetMonitoredFrame();
    EXPECT_TRUE(PumpUntil([&] { return ZELGetMonitoredFrame() > seen + 8; }, 10s));
    EXPECT_NE(frame_->View()->Status().Read(true, true).frame, "--------");
    Save(frame_.get(), "konavi-beside-koaudio.png");
    ClickDeckButton(311);
    ASSERT_TRUE(PumpUntil([&] { return DeckMode() == deck::kModeStopped; }, 10s)) << DeckMode();

    ASSERT_NO_FATAL_FAILURE(RunSearch(2));
    EXPECT_EQ(Found(), "00:00:00:00-00:00:02:29 day 05; 00:00:03:00-00:00:05:29 day 06; "
                       "00:00:06:00-00:00:08:29 day 07; ");

    // Back to KoAudio, which takes the board once KoNavi let it go.
    kova::test::Deactivate(frame_->Hwnd());
    kova::test::Activate(audio);
    EXPECT_TRUE(PumpUntil([&] { return koaudio.HoldsBoard(); }, kova::test::kBoardWait));
    int code = -1;
    ASSERT_TRUE(koaudio.Close(&code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ChildDialogs().empty());
}
