// The clip bin's fixture: the timeline window's (a private board service,
// numbered clips, a WAVE file) with a bin window over a host that records
// what the bin asks of the view.
#pragma once

#include "timelinewindowtest.h"

#include "koedit/clipbinwindow.h"
#include "media/dvclip.h"
#include "media/dvglobals.h"
#include "suite/siblinglink.h"

#include <QPainter>

#include <optional>

namespace koedit {

struct RecordingBinHost : ClipBinHost {
    void MarkModified() override { ++modified; }
    bool Wide() const override { return wide; }
    SiblingLink* Link() override { return link.get(); }
    bool EditColorClip(ColorClipSettings& settings, LONG& duration) override
    {
        if (!colorAnswer)
            return false;
        settings = *colorAnswer;
        duration = colorDuration;
        return true;
    }
    bool StartProgram(const std::string& program, const std::vector<std::string>& args) override
    {
        started.push_back({program, args});
        return true;
    }
    bool OpenWithDesktop(const std::string& path) override
    {
        opened.push_back(path);
        return true;
    }
    void RunPropertySheet(CFilePropertySheet& sheet) override
    {
        if (onSheet)
            onSheet(sheet);
    }

    int modified = 0;
    bool wide = false;
    std::unique_ptr<SiblingLink> link;
    std::optional<ColorClipSettings> colorAnswer;
    LONG colorDuration = 0;
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    std::vector<std::string> opened;
    std::function<void(CFilePropertySheet&)> onSheet;
};

class ClipBinTest : public TimelineWindowTest {
protected:
    void TearDown() override
    {
        bin.reset();
        TimelineWindowTest::TearDown();
    }

    void OpenBin(int width = 600, int height = 300)
    {
        bin = std::make_unique<ClipBinWindow>(nullptr, &binHost);
        bin->resize(width, height);
        bin->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bin.get()));
    }

    // The middle of the index-th item's picture, in the bin's coordinates.
    QPoint ItemPoint(int index) const
    {
        const BinLayout& l = bin->Layout();
        return CellOrigin(bin->Metrics(), l, index - l.firstRow * l.columns) + QPoint(40, 30);
    }

    // A picture of four bands: red, green, blue, white from left to right.
    std::string WriteStill(const std::string& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        const QColor bands[] = {Qt::red, Qt::green, Qt::blue, Qt::white};
        QPainter p(&image);
        for (int i = 0; i < 4; ++i)
            p.fillRect(i * width / 4, 0, width / 4 + 1, height, bands[i]);
        p.end();
        const std::string path = Folders().Path(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }

    // A reference AVI of the source's first 30 frames: ref.avi and its data
    // files ref.000 on; empty when it could not be written.
    std::string WriteReferenceAvi()
    {
        ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = TRUE; });
        DvClip clip;
        clip.clipPath = Folders().Path("ref.avi");
        const bool written = mediatest::WriteClip(clip, {source.begin(), source.begin() + 30}, 12) != 0;
        ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = FALSE; });
        return written ? clip.clipPath : std::string();
    }

    void BinScreenshot(const std::string& name)
    {
        const std::string folder = std::string(KOEDIT_TEST_OUTPUT);
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(bin->grab().save(QString::fromStdString(folder + "/" + name)));
    }

    RecordingBinHost binHost;
    std::unique_ptr<ClipBinWindow> bin;
};

} // namespace koedit
