// Title clip files, TitleDef.dat and the title objects'
// editing operations, without a display.
#include "koedit/titleclipfile.h"
#include "koedit/titledefaults.h"
#include "kova/testsupport.h"
#include "platform/archivestream.h"
#include "platform/profile.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace koedit {
namespace {

using Bytes = std::vector<BYTE>;

Bytes FileBytes(const std::string& path)
{
    const std::string s = kova::test::ReadFileBytes(path);
    return Bytes(s.begin(), s.end());
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    kova::test::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

// Splits the value by shifts, low byte first, so the result does not depend on the machine's byte
// order: Le(256) gives 0, 1, 0, 0.
Bytes Le(std::uint32_t v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One length byte, then the characters without a terminator: Str("Laser") is 5 followed by five
// letters. The cast keeps only the low eight bits of the size, so longer texts than 255 bytes
// cannot be built with it.
Bytes Str(const std::string& s) { return Bytes{BYTE(s.size())} + Bytes(s.begin(), s.end()); }

// A text object's record as the object writes it.
Bytes RecordOf(CTextObj& object)
{
    // Serialize takes its direction from the archive, which is why a storing archive is needed
    // here and the object cannot be const.
    return StoreInMemory([&object](CArchive& ar) { object.Serialize(ar); });
}

class TitleFiles : public kova::test::KovaTest {
protected:
    // Latin and Japanese text with a gradation body, edge, emboss and
    // shadow, and a picture with an alpha channel.
    TitleClip StyledClip()
    {
        TitleClip clip;
        clip.total = 90;
        clip.inDuration = 20;
        clip.inEffect = "Dissolve";
        clip.inParams = {1, 2, 3, 4, 5};
        clip.outDuration = 25;
        clip.outEffect = "Laser";
        clip.title = std::make_unique<CTitleObj>();
        // A reserved word other than zero, so that the header comparison notices if it is dropped.
        clip.title->m_dwReserved = 7;
        CTextObj* latin = clip.title->AddTextObj();
        latin->m_strText = "Hello\r\nKOVA";
        latin->m_nX = 100;
        latin->m_nY = 60;
        latin->m_bodyGradation.stopCount = 3;
        // The default gradation has two stops; the third colour counts only because stopCount was
        // raised to 3.
        latin->m_bodyGradation.stops[2] = 0x0000FF;
        latin->SetBodyGradation(TRUE);
        latin->SetEmboss(TRUE);
        latin->m_edge.size = 3;
        latin->SetEdge(TRUE);
        latin->SetShadow(TRUE);
        CTextObj* japanese = clip.title->AddTextObj();
        japanese->m_strText = "日本語のタイトル";
        japanese->m_strFaceName = "@IPAGothic";
        japanese->m_byCharSet = 128;
        QImage picture(40, 30, QImage::Format_ARGB32);
        picture.fill(QColor(255, 0, 0, 128));
        const std::string png = Folders().Path("logo.png");
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
        // has to return a clip.
        EXPECT_TRUE(picture.save(QString::fromStdString(png)));
        // A picture object keeps the path of its file in m_strText, the field that holds the words
        // of a text object.
        clip.title->AddBitmapObj()->m_strText = png;
        return clip;
    }
};

// Writes, reads and writes again: a field that is stored but lost or altered in reading makes the
// two files differ. The checks in between and the header built by hand cover what two equally
// wrong files would hide.
TEST_F(TitleFiles, StyledTitleRoundTripsByteForByte)
{
    TitleClip clip = StyledClip();
    const std::string first = Folders().Path("a.tdf"), second = Folders().Path("b.tdf");
    ASSERT_EQ(WriteTitleClipFile(first, clip), TitleFileResult::ok);
    TitleClip read;
    ASSERT_EQ(ReadTitleClipFile(first, read), TitleFileResult::ok);
    EXPECT_EQ(read.total, 90u);
    EXPECT_EQ(read.inEffect, "Dissolve");
    // The outer parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(read.inParams, (Bytes{1, 2, 3, 4, 5}));
    // A clip without a block writes size 0 and reads none: the defaults.
    EXPECT_TRUE(read.outParams.empty());
    // Fatal, since the lines below index the list up to 2.
    ASSERT_EQ(read.title->m_objects.size(), 3u);
    EXPECT_EQ(read.title->m_objects[1]->m_strText, "日本語のタイトル");
    EXPECT_TRUE(read.title->m_objects[2]->IsKindOf(RUNTIME_CLASS(CAlphaBitmapObj)));
    // The fill is a pointer into the object itself, so reading has to link it to the new object's
    // own gradation.
    EXPECT_EQ(read.title->m_objects[0]->m_face.fill, &read.title->m_objects[0]->m_bodyGradation);
    ASSERT_EQ(WriteTitleClipFile(second, read), TitleFileResult::ok);
    EXPECT_EQ(FileBytes(first), FileBytes(second));
    // The header as laid out: version, lengths, names, sized blocks.
    const Bytes header = Le(256) + Le(90) + Le(20) + Str("Dissolve") + Le(5) + Bytes{1, 2, 3, 4, 5} + Le(25) +
                         Str("Laser") + Le(0) + Le(0xFFFF0301) + Le(7) + Le(3) + Le(0);
    const Bytes bytes = FileBytes(first);
    // Only the front of the file is compared; the object records after it are covered by the round
    // trip.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(header.size())), header);
}

// Builds the three title forms that CTitleObj::Serialize can read, two of which it no longer
// writes, behind one common clip header.
TEST_F(TitleFiles, HandBuiltFilesOfEveryTitleLayoutOpen)
{
    CTextObj a, b;
    a.m_strText = "one";
    b.m_strText = "two";
    const Bytes records = RecordOf(a) + RecordOf(b);
    const Bytes clip = Le(256) + Le(60) + Le(10) + Str("Dissolve") + Le(0) + Le(10) + Str("Dissolve") + Le(0);
    // Only the tagged form has a kind word before each record, here 0 for a text and 1 for a
    // picture. The picture is given a text object's record, so both classes must read the same
    // fields. The untagged form starts with the count itself: 2 is below both tags and is
    // therefore taken as a number of objects.
    const struct {
        const char* name;
        Bytes title;
        bool picture;
    } layouts[] = {
        {"tagged", Le(0xFFFF0301) + Le(9) + Le(2) + Le(0) + RecordOf(a) + Le(1) + RecordOf(b), true},
        {"no kinds", Le(0xFFFF0300) + Le(9) + Le(2) + records, false},
        {"untagged", Le(2) + records, false},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::string path = Folders().Path(std::string(layout.name) + ".tdf");
        WriteBytes(path, clip + layout.title);
        TitleClip read;
        ASSERT_EQ(ReadTitleClipFile(path, read), TitleFileResult::ok);
        ASSERT_EQ(read.title->m_objects.size(), 2u);
        EXPECT_EQ(read.title->m_objects[0]->m_strText, "one");
        EXPECT_EQ(read.title->m_objects[1]->m_strText, "two");
        EXPECT_EQ(read.title->m_objects[1]->IsKindOf(RUNTIME_CLASS(CAlphaBitmapObj)), layout.picture);
        // Both tagged forms carry the reserved word 9. The untagged one has no such word, so the
        // member keeps its initial 0.
        EXPECT_EQ(read.title->m_dwReserved, layout.picture || std::string(layout.name) == "no kinds" ? 9u : 0u);
    }
}

TEST_F(TitleFiles, DamagedFilesAreRefusedWithTheClipUnchanged)
{
    CTextObj object;
    const Bytes record = RecordOf(object);
    const Bytes head = Le(256) + Le(60) + Le(10) + Str("Dissolve");
    // A sound file up to and including the kind word of its single text object; the cases append a
    // whole or a spoilt record.
    const Bytes good = head + Le(0) + Le(10) + Str("Dissolve") + Le(0) + Le(0xFFFF0301) + Le(0) + Le(1) + Le(0);
    // The record with a gradation colour count of 21 (offset of the body
    // gradation's count: after text, numbers, face and the fixed words).
    Bytes badGradation = record;
    // The parts add up to 128. This holds for a default object only, as strings of another length
    // would move everything behind them.
    const std::size_t count = 1 + 8 + 16 + 12 + 1 + 5 + 8 + 1 + 20 + 12 + 12 + 8 + 8 + 16;
    // Stops the test if the record's layout has changed; otherwise the 21 would land in some other
    // field and prove nothing.
    ASSERT_EQ(badGradation[count], 2);
    badGradation[count] = 21;
    // The huge sizes have no data behind them. For the huge count, the title's loop meets the end
    // of the file at the first kind word, as it adds objects one at a time and reserves nothing by
    // the count.
    const struct {
        const char* name;
        Bytes bytes;
        TitleFileResult result;
    } cases[] = {
        {"huge block", head + Le(0x7FFFFFFF), TitleFileResult::damaged},
        {"block past the end", head + Le(1000) + Bytes{1, 2}, TitleFileResult::damaged},
        {"huge count", head + Le(0) + Le(10) + Str("Dissolve") + Le(0) + Le(0xFFFF0301) + Le(0) + Le(0x7FFFFFFF),
         TitleFileResult::damaged},
        {"short record", good + Bytes(record.begin(), record.begin() + 100), TitleFileResult::damaged},
        {"gradation count", good + badGradation, TitleFileResult::damaged},
        {"other version", Le(255) + Le(60), TitleFileResult::otherVersion},
        {"empty", Bytes{}, TitleFileResult::damaged},
    };
    // The clip starts with total 5 and no title. A header that was read before the damage was met,
    // with its total of 60, must not show in it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Folders().Path("bad.tdf");
        WriteBytes(path, c.bytes);
        TitleClip clip;
        clip.total = 5;
        EXPECT_EQ(ReadTitleClipFile(path, clip), c.result);
        EXPECT_EQ(clip.total, 5u);
        EXPECT_EQ(clip.title, nullptr);
    }
    TitleClip clip;
    EXPECT_EQ(ReadTitleClipFile(Folders().Path("missing.tdf"), clip), TitleFileResult::cannotOpen);
    // The file still holds the last case, no bytes at all: a file that opens but is empty is
    // damaged, not impossible to open.
    EXPECT_EQ(ReadTitleClipFile(Folders().Path("bad.tdf"), clip), TitleFileResult::damaged);
    // The same beginning with a whole record opens, so the refusals above are due to the damage
    // and not to the shared header.
    WriteBytes(Folders().Path("good.tdf"), good + record);
    EXPECT_EQ(ReadTitleClipFile(Folders().Path("good.tdf"), clip), TitleFileResult::ok);
}

TEST_F(TitleFiles, TitleDefKeepsTheLastStyleInTheConfigurationFolder)
{
    EXPECT_EQ(std::filesystem::path(TitleDefPath()).parent_path(), Folders().WinDir());
    CTextObj missing;
    // No file has been saved yet in this test, and the object is left with the default colour.
    EXPECT_EQ(LoadDefaultTitle(missing), TitleDefResult::missing);
    EXPECT_EQ(missing.m_bodySolid.colour, 0xC0C0C0u);

    CTextObj style;
    style.m_strText = "last";
    style.m_strFaceName = "IPAGothic";
    style.m_nX = 300;
    style.m_bodySolid.colour = 0x123456;
    ASSERT_TRUE(SaveDefaultObject(style));
    // The file is the bare record of one object, with no version or header before it.
    EXPECT_EQ(FileBytes(TitleDefPath()), RecordOf(style));
    CTextObj loaded;
    // The two loaders differ: this one returns the object as saved, text included, while
    // LoadDefaultTitle below takes over the style but empties the text and puts x back from 300 to
    // 72.
    EXPECT_EQ(LoadDefaultObject(loaded), TitleDefResult::loaded);
    EXPECT_EQ(loaded.m_strText, "last");
    CTextObj title;
    EXPECT_EQ(LoadDefaultTitle(title), TitleDefResult::loaded);
    EXPECT_EQ(title.m_strText, "");
    EXPECT_EQ(title.m_nX, 72);
    EXPECT_EQ(title.m_strFaceName, "IPAGothic");
    EXPECT_EQ(title.m_bodySolid.colour, 0x123456u);
}

TEST_F(TitleFiles, DamagedTitleDefIsSetAsideAndNotedOnce)
{
    // An empty file, and a text that announces five characters but has two.
    for (const Bytes& damaged : {Bytes{}, Bytes{5, 'a', 'b'}}) {
        WriteBytes(TitleDefPath(), damaged);
        CTextObj object;
        // A position unlike the default, so that the 72 below shows the object was reset and not
        // merely left alone.
        object.m_nX = 500;
        const TitleDefResult result = LoadDefaultTitle(object);
        EXPECT_EQ(result, TitleDefResult::damaged);
        EXPECT_EQ(object.m_nX, 72);
        EXPECT_EQ(object.m_bodySolid.colour, 0xC0C0C0u);
        EXPECT_FALSE(std::filesystem::exists(TitleDefPath()));
        // The damaged bytes are kept under the new name; the second pass replaces what the first
        // one set aside.
        EXPECT_EQ(FileBytes(TitleDefPath() + ".damaged"), damaged);
        (void)DamagedDefaultsNote(result);
    }
    // The note came once in this run; a fresh file is written beside the damaged one.
    EXPECT_EQ(DamagedDefaultsNote(TitleDefResult::damaged), "");
    CTextObj object;
    // Saving writes a new TitleDef file and leaves the one set aside where it is.
    ASSERT_TRUE(SaveDefaultObject(object));
    EXPECT_TRUE(std::filesystem::exists(TitleDefPath() + ".damaged"));
    EXPECT_EQ(LoadDefaultObject(object), TitleDefResult::loaded);
}

TEST_F(TitleFiles, KeisyaSlantsRenderedTextAboutItsCorner)
{
    // Returns the rectangle the rendered text covers, taken from the element's power map; the
    // numbers are copied out before the element is freed.
    const auto render = [](CTextObj& text) {
        RasterElement* e = text.Render(720, 480, FALSE);
        EXPECT_NE(e, nullptr);
        const QRect covered(e->x, e->y, e->power->width, e->power->height);
        ElementFree(e);
        return covered;
    };
    CTextObj text;
    text.m_strText = "KOVA KOVA KOVA";
    const QRect flat = render(text);
    // The same object is rendered before and after, so the setting has to take effect at
    // rendering, not when the object is made.
    ASSERT_TRUE(WritePrivateProfileString("Config", "Keisya", "1", "KoEdit.ini"));
    const QRect slanted = render(text);
    // Turned anticlockwise by 27 degrees: the line rises to the right,
    // above the corner, and takes about sin 27 of its length in height.
    EXPECT_LT(slanted.top(), flat.top() - flat.width() / 3);
    // The bounding height of a turned rectangle is width times sin 27 plus height times cos 27. A
    // flat line of 300 by 30 gives 136.2 + 26.7, about 163, with 15 allowed either way.
    EXPECT_NEAR(slanted.height(), flat.width() * 0.454 + flat.height() * 0.891, flat.height() / 2.0);
    EXPECT_LT(slanted.width(), flat.width());
    // Vertical faces are not slanted.
    CTextObj vertical;
    vertical.m_strFaceName = "@IPAGothic";
    vertical.m_strText = "縦";
    // Keisya is still 1 here, so it is the @ face that keeps the text upright.
    const QRect upright = render(vertical);
    EXPECT_GE(upright.top(), -4);
}

// The style, face and edge hold pointers to records within the same object. Copied as they are,
// they would lead into the source, and the copy would change with it or outlive what it points to.
TEST(TitleObjects, CopyIsRelinkedToItsOwnRecords)
{
    CTextObj source;
    source.m_strText = "copy";
    source.SetBodyGradation(TRUE);
    source.SetEdge(TRUE);
    source.SetShadow(TRUE);
    source.SetEmboss(TRUE);
    CTextObj copy;
    copy.CopyFrom(source);
    EXPECT_EQ(copy.m_style.face, &copy.m_face);
    EXPECT_EQ(copy.m_style.edge, &copy.m_edge);
    EXPECT_EQ(copy.m_style.shadow, &copy.m_shadow);
    EXPECT_EQ(copy.m_face.fill, &copy.m_bodyGradation);
    EXPECT_EQ(copy.m_face.emboss, &copy.m_emboss);
    // The fill pointer is declared for gradations but also serves solid colours, hence the cast;
    // this edge was given no gradation.
    EXPECT_EQ(copy.m_edge.fill, reinterpret_cast<const GradationStyle*>(&copy.m_edgeSolid));
    copy.m_bodyGradation.stops[0] = 0x00FF00;
    EXPECT_EQ(source.m_bodyGradation.stops[0], 0xFFFFFFu);
    EXPECT_EQ(RecordOf(copy).size(), RecordOf(source).size());
}

TEST(TitleObjects, ObjectsMoveBetweenNeighbours)
{
    // Up swaps an object with the next one in the list, down with the one before: up from 0 turns
    // abc into bac. At either end, and for an index outside the list, the order stays.
    const struct {
        bool up;
        int index;
        const char* order;
    } cases[] = {{true, 0, "bac"},  {true, 1, "acb"},  {true, 2, "abc"}, {false, 0, "abc"},
                 {false, 2, "acb"}, {false, 1, "bac"}, {true, 7, "abc"}};
    for (const auto& c : cases) {
        CTitleObj title;
        for (const char* t : {"a", "b", "c"})
            title.AddTextObj()->m_strText = t;
        // MoveUp returns the index it was given, even when the object now stands one place further
        // on.
        if (c.up)
            EXPECT_EQ(title.MoveUp(c.index), c.index);
        else
            title.MoveDown(c.index);
        std::string order;
        for (const auto& o : title.m_objects)
            order += o->m_strText;
        EXPECT_EQ(order, c.order) << c.up << c.index;
    }
    CTitleObj title;
    title.AddTextObj();
    title.AddBitmapObj();
    // An index past the end removes nothing; the next call then takes out the text and leaves the
    // picture at 0.
    title.RemoveObj(5);
    title.RemoveObj(0);
    ASSERT_EQ(title.m_objects.size(), 1u);
    EXPECT_TRUE(title.m_objects[0]->IsKindOf(RUNTIME_CLASS(CAlphaBitmapObj)));
}

TEST(TitleObjects, DirectionsAndVectors)
{
    const std::int32_t vectors[8][2] = {{0, -10}, {10, -10}, {10, 0},  {10, 10},
                                        {0, 10},  {-10, 10}, {-10, 0}, {-10, -10}};
    for (int code = 0; code < 8; ++code) {
        // Starts from values no direction uses, so a component left unwritten is noticed.
        std::int32_t v[2] = {3, 3};
        DirectionToVector(code, v);
        EXPECT_EQ(v[0], vectors[code][0]);
        EXPECT_EQ(v[1], vectors[code][1]);
        EXPECT_EQ(VectorToDirection(v), code);
    }
    // A code past 7 leaves the vector alone, and a vector that matches no direction gives 0, the
    // same answer as for (0, -10).
    std::int32_t v[2] = {3, 4};
    DirectionToVector(8, v);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(VectorToDirection(v), 0);
}

} // namespace
} // namespace koedit
