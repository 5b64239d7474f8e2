// KoVideo's string table: messages by id, a command's tool tip as the part
// of its string after the newline (none without one) and its prompt as the
// part before it.
#include "kovideo/commandids.h"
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
        {ID_DECK_PLAY, "Play"},
        {ID_SYNC_REC, "Sync Rec"},
        {ID_CAPTURE, "Capture"},
        {ID_LIST_TRIM, "Trim"},
        {1022, ""},
        {1, ""},
    };
    for (const auto& [command, tip] : tips)
        EXPECT_EQ(CommandTip(command).toStdString(), tip) << command;
    // The status-bar prompt is the part before the newline, all of a text
    // without one.
    const std::pair<int, const char*> prompts[] = {
        {ID_PLAY_PAUSE, "Playback/Pause"},
        {ID_PLAY_PREV_CLIP, "Jump to the previous clip"},
        {1022, "File not found"},
        {1, ""},
    };
    for (const auto& [command, prompt] : prompts)
        EXPECT_EQ(CommandPrompt(command).toStdString(), prompt) << command;
}

} // namespace
