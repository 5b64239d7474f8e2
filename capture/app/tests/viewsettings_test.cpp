// The view's own buttons following its state, the square-pixel preview
// toggled and the slider's colour, on a private board service.
#include "kovideotest.h"

#include "avitest.h"
#include "videodoc.h"

using namespace kovideo;
using kova::test::PumpUntil;
using kovideo::test::KoVideoTest;
using namespace std::chrono_literals;

namespace {

class ViewSettingsTest : public KoVideoTest {};

TEST_F(ViewSettingsTest, ButtonsSquarePixelsAndTheSliderColour)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    ASSERT_NO_FATAL_FAILURE(OpenKoVideo());
    // Nothing open: no transport; a clip opened: transport, and the list's
    // play button stays off while the list is empty.
    EXPECT_TRUE(PumpUntil([&] { return !view_->Button(32814)->isEnabled(); }, 5s));
    BuildAviHeader();
    const std::string clip = Folders().Path("Clip0001.avi");
    ASSERT_NE(mediatest::WriteClipFile(
                  clip, mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("source.dv"), false, 1), 120000)),
              0u);
    ASSERT_TRUE(app_->Document()->OnOpenDocument(clip));
    EXPECT_TRUE(PumpUntil([&] { return view_->Button(32814)->isEnabled() && view_->Button(32830)->isEnabled(); }, 5s));
    EXPECT_FALSE(view_->Button(32841)->isEnabled());

    const QRect corrected = view_->PictureArea();
    ASSERT_TRUE(frame_->RunCommand(32801));
    EXPECT_EQ(view_->Settings().squarePixel, 0);
    EXPECT_EQ(GetPrivateProfileInt("Config", "SquarePixel", 1, KoVideoProfile()), 0);
    EXPECT_NE(view_->PictureArea(), corrected);
    ASSERT_TRUE(frame_->RunCommand(32801));
    EXPECT_EQ(view_->PictureArea(), corrected);

    EXPECT_EQ(view_->Slider()->palette().color(QPalette::Window), QColor(0, 20, 85));
}

} // namespace
