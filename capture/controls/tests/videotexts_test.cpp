// KoVideo's string table: messages by id, and a command's tool tip as the
// part of its string after the newline (none without one).
#include "kovideo/videotexts.h"

#include <gtest/gtest.h>

using namespace kovideo;

namespace {

TEST(VideoTexts, MessagesAndToolTips)
{
    EXPECT_EQ(VideoText(1022), "File not found");
    EXPECT_EQ(VideoText(1005), "The file will be deleted completely. Continue?");
    EXPECT_EQ(VideoText(1), "");
    const std::pair<int, const char*> tips[] = {
        {32817, "Play"}, {32825, "Sync Rec"}, {32813, "Capture"}, {32840, "Trim"}, {1022, ""}, {1, ""},
    };
    for (const auto& [command, tip] : tips)
        EXPECT_EQ(CommandTip(command).toStdString(), tip) << command;
}

} // namespace
