// The clip bin over a private board service: items of every kind with their
// pictures, the project's records, reordering and deleting files.
#include "clipbintest.h"

#include "koedit/titleclipfile.h"
#include "media/sndthread.h"
#include "platform/profile.h"
#include "suite/clipkind.h"
#include "suite/filepropsheet.h"
#include "suite/recinfo.h"

#include <filesystem>

#include <QMimeData>
#include <QTimer>

namespace koedit {
namespace {

QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// A title clip file with one line of large red text at (x, y).
std::string WriteTitle(const std::string& path, LONG x, LONG y)
{
    TitleClip clip;
    clip.total = 30;
    clip.inEffect = clip.outEffect = "Dissolve";
    clip.title = std::make_unique<CTitleObj>();
    CTextObj* text = clip.title->AddTextObj();
    text->m_strText = "KOVA";
    text->m_nPointSize = 72;
    text->m_bodySolid.colour = 0x0000FF;
    text->m_nX = x;
    text->m_nY = y;
    EXPECT_EQ(WriteTitleClipFile(path, clip), TitleFileResult::ok);
    return path;
}

// Pixels of a rectangle that are mostly red.
int RedPixels(const QImage& image, QRect r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += At(image, x, y).red() > 150 && At(image, x, y).green() < 100;
    return n;
}

TEST_F(ClipBinTest, ItemsOfEveryKindShowPicturesFromTheirSource)
{
    StartBoard();
    OpenBin();
    const std::string png = WriteStill("bands.png", 640, 480);
    const std::string bmp = WriteStill("bands.bmp", 320, 240);
    const std::string title = WriteTitle(Folders().Path("caption.tdf"), 72, 50);
    const std::string mpeg = Folders().Path("movie.mpg");
    kova::test::WriteFileBytes(mpeg, "mpeg");

    for (const std::string& path : {clipA, wave, png, bmp, title})
        EXPECT_TRUE(bin->AddClip(path, -1, -1, false)) << path;
    EXPECT_TRUE(bin->AddColorClip({2, {0x0000FF, 0xFF0000}, 2}, 90, false));
    // MPEG files and colour clip files are not added, and the user hears so.
    EXPECT_TRUE(bin->AddClip(mpeg, -1, -1, false));
    EXPECT_TRUE(bin->AddClip("/x/01000FFFFFF000000000000000000000000.clr", -1, -1, false));
    const auto dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].text, "This file cannot be added to the bin window.\n\n" + mpeg);

    const auto& items = bin->Items();
    ASSERT_EQ(items.size(), 6u);
    const int kinds[] = {kClipKindAvi, kClipKindWave, kClipKindStill, kClipKindStill, kClipKindTitle, kClipKindColor};
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->kind, kinds[i]) << i;
    // Only AVI and WAV clips mark the project modified.
    EXPECT_EQ(binHost.modified, 2);

    // The AVI: the whole clip, its audio rate, its first frame's picture.
    const BinItem& avi = *items[0];
    EXPECT_EQ(avi.in, 0);
    EXPECT_EQ(avi.out, 39);
    EXPECT_EQ(avi.audioRate, 48000u);
    ASSERT_EQ(avi.large.size(), QSize(120, 80));
    ASSERT_EQ(avi.small.size(), QSize(60, 40));
    EXPECT_LT(Distance(Mean(avi.large), MeanOfFrame(source[0])), 24);
    EXPECT_LT(Distance(Mean(avi.small), MeanOfFrame(source[0])), 24);

    CSNDThread reader;
    ASSERT_TRUE(reader.OpenWave(wave));
    EXPECT_EQ(items[1]->out, reader.FrameCountOfWave() - 1);
    EXPECT_EQ(items[1]->audioRate, 48000u);
    EXPECT_TRUE(items[1]->large.isNull());

    // Stills are fitted into the box: 640 x 480 as 106 x 80 from x 7; the
    // bands lie where the image puts them, the sides keep the button face.
    for (std::size_t i : {2u, 3u}) {
        const QImage& large = items[i]->large;
        EXPECT_EQ(At(large, 3, 40), QColor(192, 192, 192)) << i;
        EXPECT_EQ(At(large, 116, 40), QColor(192, 192, 192)) << i;
        const QColor bands[] = {Qt::red, Qt::green, Qt::blue, Qt::white};
        for (int b = 0; b < 4; ++b)
            EXPECT_LT(Distance(At(large, 7 + 106 * b / 4 + 13, 40), bands[b]), 40) << i << " band " << b;
        EXPECT_LT(Distance(At(items[i]->small, 30, 20), Qt::blue), 60) << i;
        EXPECT_EQ(items[i]->out, 149) << i; // the still duration
    }

    // The title is drawn at its frame place on a 640 x 480 picture reduced
    // into the box (106 x 80 from x 7): the text at 72 / 6 + 7 = 19, 50 / 6 =
    // 8; nothing right of the text but the face colour.
    const BinItem& caption = *items[4];
    EXPECT_EQ(caption.in, 0);
    EXPECT_EQ(caption.out, 0);
    EXPECT_GT(RedPixels(caption.large, QRect(17, 6, 40, 20)), 20);
    EXPECT_EQ(RedPixels(caption.large, QRect(0, 30, 120, 50)), 0);
    EXPECT_EQ(At(caption.large, 3, 40), QColor(192, 192, 192));
    EXPECT_GT(RedPixels(caption.small, QRect(8, 3, 20, 10)), 4);

    // The colour clip: red on the left, blue on the right, three seconds.
    const BinItem& colour = *items[5];
    EXPECT_EQ(colour.name, "022000000FF00FF00000000000000000000.clr");
    EXPECT_EQ(colour.path, colour.name);
    EXPECT_EQ(colour.out, 89);
    EXPECT_GT(At(colour.large, 2, 40).red(), 200);
    EXPECT_GT(At(colour.large, 117, 40).blue(), 200);

    BinScreenshot("bin.png");
    bin->SetSmallThumbnails(true);
    EXPECT_EQ(bin->Metrics().imageWidth, 60);
    BinScreenshot("bin-small.png");
    const QImage shot = bin->grab().toImage();
    // The first small picture sits at (3 + 6, 3 + 6).
    EXPECT_LT(Distance(Mean(shot.copy(9, 9, 60, 40)), Mean(avi.small)), 10);
}

TEST_F(ClipBinTest, TitlesAreCutAt640AndADamagedTitleFileIsRefused)
{
    StartBoard();
    OpenBin();
    // Text that starts right of x = 640 is not in the picture.
    const std::string right = WriteTitle(Folders().Path("right.tdf"), 650, 50);
    ASSERT_TRUE(bin->AddClip(right, -1, -1, false));
    ASSERT_EQ(bin->Items().size(), 1u);
    EXPECT_EQ(RedPixels(bin->Items()[0]->large, QRect(0, 0, 120, 80)), 0);

    // A file cut short, and one that is missing: the user is told, nothing
    // is added.
    const std::string whole = WriteTitle(Folders().Path("whole.tdf"), 72, 50);
    std::string bytes = kova::test::ReadFileBytes(whole);
    const std::string cut = Folders().Path("cut.tdf");
    kova::test::WriteFileBytes(cut, bytes.substr(0, bytes.size() - 9));
    EXPECT_FALSE(bin->AddClip(cut, -1, -1, false));
    EXPECT_FALSE(bin->AddClip(Folders().Path("gone.tdf"), -1, -1, false));
    const auto dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].text, CantReadMessage(cut));
    EXPECT_EQ(dialogs[1].text, CantFindMessage(Folders().Path("gone.tdf")));
    EXPECT_EQ(bin->Items().size(), 1u);
}

TEST_F(ClipBinTest, ProjectRecordsReloadWithTheirLimitsAndColours)
{
    StartBoard();
    OpenBin();
    ASSERT_TRUE(bin->AddClip(clipB, 5, 30, false));
    ASSERT_TRUE(bin->AddColorClip({1, {0x00FF00}, 0}, 60, false));
    std::vector<BinItemRecord> records = bin->Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "b.avi");
    EXPECT_EQ(records[0].path, clipB);
    EXPECT_EQ(records[0].in, 5u);
    EXPECT_EQ(records[0].out, 30u);
    EXPECT_EQ(records[0].audioBits, 16u);
    EXPECT_EQ(records[1].name, records[1].path);

    // A clip that became shorter than its stored points, and a colour clip
    // name that would index past the colour slots.
    records[0].in = 50;
    records[0].out = 70;
    records.push_back(
        {"05000FFFFFF000000000000000000000000.clr", "05000FFFFFF000000000000000000000000.clr", 0, 9, 0, 16});
    bin->LoadRecords(records);
    bin->RebuildThumbnails();
    const auto dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, "Can't Read 05000FFFFFF000000000000000000000000.clr");
    const auto& items = bin->Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->in, 0);
    EXPECT_EQ(items[0]->out, 39);
    EXPECT_LT(Distance(Mean(items[0]->large), MeanOfFrame(source[40])), 24);
    EXPECT_EQ(items[1]->color.count, 1);
    EXPECT_EQ(At(items[1]->large, 60, 40), QColor(0, 255, 0));
}

TEST_F(ClipBinTest, ADropReordersTheItemsAndTheirSiblingRecords)
{
    StartBoard();
    OpenBin();
    alignas(4) static BYTE block[KOVA_COMMON_MEM_SIZE];
    CommonMem memory(block);
    binHost.link = std::make_unique<SiblingLink>(memory, 0x500);
    for (const std::string& path : {clipA, clipB, clipC, clipD})
        ASSERT_TRUE(bin->AddClip(path, -1, -1, false));
    for (DWORD i = 0; i < 4; ++i)
        memory.WriteRecord(static_cast<int>(i), {0x500, kClipBin, i, 0x7000u + i, "/a", 0, 0, 0});
    const int modified = binHost.modified;

    auto names = [this] {
        std::vector<std::string> n;
        for (const auto& item : bin->Items())
            n.push_back(item->name);
        return n;
    };
    QTest::mousePress(bin.get(), Qt::LeftButton, {}, ItemPoint(0));
    QTest::mouseRelease(bin.get(), Qt::LeftButton, {}, ItemPoint(0));
    EXPECT_EQ(bin->PressIndex(), 0);
    bin->DropOnBin(ItemPoint(0)); // onto itself
    EXPECT_EQ(names(), (std::vector<std::string>{"a.avi", "b.avi", "c.avi", "d.avi"}));
    EXPECT_EQ(binHost.modified, modified);

    bin->DropOnBin(ItemPoint(2));
    EXPECT_EQ(names(), (std::vector<std::string>{"b.avi", "c.avi", "a.avi", "d.avi"}));
    const DWORD want[] = {2, 0, 1, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(memory.Record(i).clipIndex, want[i]) << i;
    EXPECT_EQ(binHost.modified, modified + 1);
}

// Two files added at once from the dialog (a clip and a WAV), then dragged
// one after the other as a user does: each press highlights its item until
// the button goes up; each drag starts once the mouse leaves the bin. After
// a drag that a target took (as the timeline takes a clip), the WAV's drag
// starts all the same, carrying its file.
TEST_F(ClipBinTest, EveryPressHighlightsAndEveryDragStartsAfterADrop)
{
    StartBoard();
    OpenBin();
    AnswerDialogs({{IDOK, {clipA, wave}}});
    bin->AddClipsFromDialog();
    ASSERT_EQ(bin->Items().size(), 2u);
    const auto frameColour = [this](int index) {
        return bin->grab().toImage().pixel(ItemPoint(index) - QPoint(38, 28));
    };
    const QRgb plain = frameColour(1);

    // A click: highlighted while held, plain again after.
    QTest::mousePress(bin.get(), Qt::LeftButton, {}, ItemPoint(1));
    EXPECT_NE(frameColour(1), plain) << "highlighted while pressed";
    EXPECT_EQ(frameColour(0), plain);
    BinScreenshot("koedit_bin_pressed.png");
    QTest::mouseRelease(bin.get(), Qt::LeftButton, {}, ItemPoint(1));
    EXPECT_EQ(frameColour(1), plain);

    // A drag: the button held, the mouse leaves the bin; inside the drag
    // it lets go out there.
    CommonMem memory(KdvGetCommonMem());
    std::vector<std::string> dragged;
    const auto drag = [&](int index) {
        const QPoint outside(bin->width() + 20, 10);
        memory.Store(KOVA_DRAG_FLAG, 0);
        memory.SetHeaderClip({});
        QTest::mousePress(bin.get(), Qt::LeftButton, {}, ItemPoint(index));
        QTimer::singleShot(0, [&, outside] {
            if (memory.Load(KOVA_DRAG_FLAG) == 1)
                dragged.push_back(memory.HeaderClip().file);
            QTest::mouseRelease(bin.get(), Qt::LeftButton, {}, outside);
        });
        QTest::mouseMove(bin.get(), outside);
        QApplication::processEvents();
    };
    drag(0);
    ASSERT_EQ(dragged, std::vector<std::string>{clipA});
    // The clip dragged once more and taken by its target.
    std::unique_ptr<QMimeData> taken(bin->BeginDrag(0));
    bin->EndDrag(true);
    drag(1);
    EXPECT_EQ(dragged, (std::vector<std::string>{clipA, wave})) << "the WAV's drag starts too";
    EXPECT_EQ(frameColour(1), plain) << "no highlight is left behind";
}

TEST_F(ClipBinTest, DeletingAReferenceAviRemovesExactlyTheFilesItsListNames)
{
    StartBoard();
    OpenBin();
    const std::string reference = WriteReferenceAvi();
    ASSERT_FALSE(reference.empty());
    // Files that only look like its data files.
    for (const char* stray : {"ref.003", "ref.010"})
        kova::test::WriteFileBytes(Folders().Path(stray), "keep");
    ASSERT_TRUE(bin->AddClip(reference, -1, -1, false));
    ASSERT_TRUE(bin->AddClip(clipA, -1, -1, false));
    EXPECT_TRUE(bin->Items()[0]->reference);

    AnswerDialogs({{IDYES, {}}, {IDYES, {}}});
    ASSERT_TRUE(bin->SelectAt(ItemPoint(0)));
    bin->DeleteClipFile();
    const auto dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].text, "The file will be deleted completely. Continue?");
    EXPECT_EQ(dialogs[1].text, "Original files will be deleted completely. Continue?");
    for (const char* gone : {"ref.avi", "ref.000", "ref.001", "ref.002"})
        EXPECT_FALSE(std::filesystem::exists(Folders().Path(gone))) << gone;
    for (const char* kept : {"ref.003", "ref.010"})
        EXPECT_TRUE(std::filesystem::exists(Folders().Path(kept))) << kept;
    ASSERT_EQ(bin->Items().size(), 1u);
    EXPECT_EQ(bin->Items()[0]->path, clipA);

    // No to the question keeps everything.
    AnswerDialogs({{IDNO, {}}});
    ASSERT_TRUE(bin->SelectAt(ItemPoint(0)));
    bin->DeleteClipFile();
    EXPECT_TRUE(std::filesystem::exists(clipA));
    EXPECT_EQ(bin->Items().size(), 1u);
}

// Properties of a reference AVI item and of a WAV item: the File page's
// frames, the recording page of the AVI's in frame, the reference file, and
// no Edit page.
TEST_F(ClipBinTest, PropertiesOfAnAviAndAWaveItem)
{
    StartBoard();
    OpenBin();
    const std::string reference = WriteReferenceAvi();
    ASSERT_FALSE(reference.empty());
    ASSERT_TRUE(bin->AddClip(reference, 5, 20, false));
    ASSERT_TRUE(bin->AddClip(wave, -1, -1, false));
    using S = CFilePropertySheet;
    std::map<std::string, std::string> shown;
    bool editPage = true, recRemoved = false;
    binHost.onSheet = [&](CFilePropertySheet& s) {
        shown = {{"name", s.Text(S::kFilePage, S::IDC_NAME)},
                 {"play", s.Text(S::kFilePage, S::IDC_PLAY_TIME)},
                 {"duration", s.Text(S::kFilePage, S::IDC_DURATION)},
                 {"position", s.Text(S::kFilePage, S::IDC_POSITION)},
                 {"audio", s.Text(S::kFilePage, S::IDC_AUDIO)},
                 {"rec position", s.Text(S::kRecPage, S::IDC_REC_POSITION)},
                 {"reference", s.Text(S::kReferencePage, S::IDC_REFERENCE_FILE)},
                 {"reference position", s.Text(S::kReferencePage, S::IDC_REFERENCE_POSITION)}};
        editPage = false;
        for (int i = 0; i < s.PageCount(); ++i)
            editPage = editPage || s.Page(i) == s.PageOf(S::kEditPage);
        recRemoved = s.RecPageRemoved();
    };
    ASSERT_TRUE(bin->SelectAt(ItemPoint(0)));
    bin->ShowClipProperties();
    EXPECT_EQ(shown["name"], "ref.avi");
    EXPECT_EQ(shown["play"], "00:00:01:00   [ 00000030 frame ]");
    EXPECT_EQ(shown["duration"], "00:00:00:16   [ 00000016 frame ]");
    EXPECT_EQ(shown["position"], "00:00:00:05   [ 00000005 frame ]");
    EXPECT_EQ(shown["audio"], "48kHz, 16bit");
    EXPECT_EQ(shown["rec position"], ReadFrameRecInfo(source[5].data(), false).position);
    EXPECT_EQ(shown["reference"], "ref.000");
    EXPECT_EQ(shown["reference position"], "00:00:00:05   [ 00000005 frame ]");
    EXPECT_FALSE(editPage);
    EXPECT_FALSE(recRemoved);

    ASSERT_TRUE(bin->SelectAt(ItemPoint(1)));
    bin->ShowClipProperties();
    EXPECT_EQ(shown["name"], "row.wav");
    EXPECT_EQ(shown["play"], "00:00:04:00   [ 00000120 frame ]");
    EXPECT_TRUE(recRemoved);
}

TEST_F(ClipBinTest, StillsOpenInThePaintProgramAsArgumentsAndColourClipsInTheirDialog)
{
    StartBoard();
    OpenBin();
    const std::string still = WriteStill("pic; rm -rf x.png", 64, 48);
    ASSERT_TRUE(bin->AddClip(still, -1, -1, false));
    ASSERT_TRUE(bin->AddColorClip({}, 90, false));
    WritePrivateProfileString("Config", "BMP_EXE", "/opt/paint \"x\"", "KoEdit.ini");
    bin->OpenClip(0);
    ASSERT_EQ(binHost.started.size(), 1u);
    EXPECT_EQ(binHost.started[0].first, "/opt/paint \"x\"");
    EXPECT_EQ(binHost.started[0].second, std::vector<std::string>{still});
    // Without a program the desktop's handler opens it.
    WritePrivateProfileString("Config", "BMP_EXE", "", "KoEdit.ini");
    bin->OpenClip(0);
    EXPECT_EQ(binHost.opened, std::vector<std::string>{still});
    EXPECT_EQ(binHost.started.size(), 1u);

    binHost.colorAnswer = ColorClipSettings{3, {0x0000FF, 0x00FF00, 0xFF0000}, 5};
    binHost.colorDuration = 30;
    bin->OpenClip(1);
    const BinItem& colour = *bin->Items()[1];
    EXPECT_EQ(colour.out, 29);
    EXPECT_EQ(colour.name, "035000000FF0000FF0000FF000000000000.clr");
    EXPECT_EQ(colour.path, colour.name);
}

} // namespace
} // namespace koedit
