// The deck buttons' pictures: one for each deck command, each unlike the
// others, with the shape where a user looks for it.
#include "koedit/deckicons.h"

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
    const std::vector<int> commands = {32789, 32790, 32791, 32792, 32793, 32794, 32795, 32813, 32812};
    std::vector<QImage> seen;
    for (int command : commands) {
        const QImage image = DeckButtonImage(command);
        ASSERT_EQ(image.size(), QSize(kDeckIconWidth, kDeckIconHeight)) << command;
        for (const QImage& other : seen)
            EXPECT_NE(image, other) << command;
        seen.push_back(image);
    }
    EXPECT_TRUE(DeckButtonImage(32778).isNull()) << "the timeline's Stop is no deck button";

    const std::vector<Probe> probes = {
        {32789, {7, 7}, Qt::black},       {32789, {1, 1}, Qt::transparent}, // a square in the middle
        {32790, {6, 7}, Qt::black},       {32790, {11, 3}, Qt::transparent}, // a triangle pointing right
        {32791, {7, 7}, Qt::transparent}, {32791, {5, 7}, Qt::black},       // two bars with a gap
        {32792, {2, 7}, Qt::black},       {32792, {2, 3}, Qt::transparent}, // pointing left
        {32813, {8, 7}, Qt::red},         {32812, {5, 7}, Qt::red},
    };
    for (const Probe& p : probes) {
        const QImage image = DeckButtonImage(p.command);
        EXPECT_EQ(image.pixelColor(p.at), p.colour) << p.command << " at " << p.at.x() << "," << p.at.y();
    }
}

} // namespace
} // namespace koedit
