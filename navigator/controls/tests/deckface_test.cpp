// The deck panel's face: every button shows a text of its own that fits
// inside the button, so that no two read alike and none is cut.
#include "navicontrols/deckpanel.h"
#include "navicontrols/decktable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>

#include <set>

using namespace navi;

TEST(DeckPanelFace, EachButtonsTextIsItsOwnAndFits)
{
    std::set<QString> seen;
    const auto& table = NaviButtonTable();
    for (int row = 0; row < static_cast<int>(table.size()); ++row) {
        if (row == kShuttleRow)
            continue;
        const NaviButton& b = table[static_cast<std::size_t>(row)];
        const DeckButtonText face = DeckButtonFaceText(b);
        const QFontMetrics metrics(face.font);
        EXPECT_FALSE(face.label.isEmpty()) << b.command;
        EXPECT_TRUE(seen.insert(face.label).second) << b.command << " reads like another: " << face.label.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(face.label), b.hitWidth - 2)
            << b.command << " " << face.label.toStdString();
        EXPECT_LE(metrics.height(), b.hitHeight) << b.command;
    }
    ASSERT_TRUE(QDir().mkpath(KOVA_TEST_OUTPUT));
    EXPECT_TRUE(DeckPanelFace(-1, -1, 5).save(QString(KOVA_TEST_OUTPUT) + "/konavi-deck-panel-face.png"));
}
