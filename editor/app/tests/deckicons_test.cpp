// The deck buttons' pictures: one for each deck command, each unlike the
// others, with the shape where a user looks for it.
#include "koedit/commandids.h"
#include "koedit/deckicons.h"
#include "suite/deckcommands.h"

#include <gtest/gtest.h>

#include <vector>

namespace koedit {
namespace {

struct Probe {
    int command;
    QPoint at;
    QColor colour; // transparent: nothing drawn there
};

TEST(DeckIconsTest, EachDeckButtonHasItsOwnPicture)
{
    const std::vector<int> commands = {ID_DECK_STOP,    ID_DECK_PLAY,       ID_DECK_PAUSE,
                                       ID_DECK_REWIND,  ID_DECK_PREV_FRAME, ID_DECK_NEXT_FRAME,
                                       ID_DECK_FORWARD, ID_DECK_REC,        ID_DECK_SYNC_REC};
    std::vector<QImage> seen;
    for (int command : commands) {
        const QImage image = DeckButtonImage(command);
        ASSERT_EQ(image.size(), QSize(kDeckIconWidth, kDeckIconHeight)) << command;
        for (const QImage& other : seen)
            EXPECT_NE(image, other) << command;
        seen.push_back(image);
    }
    EXPECT_TRUE(DeckButtonImage(ID_TIMELINE_STOP).isNull()) << "the timeline's Stop is no deck button";

    const std::vector<Probe> probes = {
        {ID_DECK_STOP, {7, 7}, Qt::black},        {ID_DECK_STOP, {1, 1}, Qt::transparent},  // a square in the middle
        {ID_DECK_PLAY, {6, 7}, Qt::black},        {ID_DECK_PLAY, {11, 3}, Qt::transparent}, // a triangle pointing right
        {ID_DECK_PAUSE, {7, 7}, Qt::transparent}, {ID_DECK_PAUSE, {5, 7}, Qt::black},       // two bars with a gap
        {ID_DECK_REWIND, {2, 7}, Qt::black},      {ID_DECK_REWIND, {2, 3}, Qt::transparent}, // pointing left
        {ID_DECK_REC, {8, 7}, Qt::red},           {ID_DECK_SYNC_REC, {5, 7}, Qt::red},
    };
    for (const Probe& p : probes) {
        const QImage image = DeckButtonImage(p.command);
        EXPECT_EQ(image.pixelColor(p.at), p.colour) << p.command << " at " << p.at.x() << "," << p.at.y();
    }
}

} // namespace
} // namespace koedit
