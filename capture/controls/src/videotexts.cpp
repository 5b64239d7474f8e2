#include "kovideo/videotexts.h"

#include "platform/ui/commandids.h"
#include "platform/ui/strings.h"

namespace kovideo {

namespace {

const UiString kStrings[] = {
    {1004, "Wrong File", nullptr},
    {1005, "The file will be deleted completely. Continue?", nullptr},
    {1006, "Can't delete. This file is used.", nullptr},
    {1007, "Original files will be deleted completely. Continue?", nullptr},
    {1008, "Can't save file. The new file name has to be different from the original file name.", nullptr},
    {1009, "%lu KB", nullptr},
    {1010, "%lu KB (%s)", nullptr},
    {1011, "Unknown", nullptr},
    {1021, "No Information", nullptr},
    {1022, "File not found", nullptr},
    {1023, "Frame not exist", nullptr},
    {1024, "Stop adding clips?", nullptr},
    {32773, "Separate the clip at the current frame\nSeparate", nullptr},
    {32774, "Batch capture or seamless capture\nBatch capture", nullptr},
    {32776, "Save the frame as a still image\nSave as still image", nullptr},
    {32777, "Make a new play list\nNew play list", nullptr},
    {32778, "Open a play list\nOpen play list", nullptr},
    {32779, "Save the play list\nSave play list", nullptr},
    {32780, "Show or hide the play list\nPlay list", nullptr},
    {32813, "Start capture\nCapture", nullptr},
    {32814, "Playback/Pause\nPlay/Pause", nullptr},
    {32815, "Stop\nStop", nullptr},
    {32817, "DVdeck Play\nPlay", nullptr},
    {32818, "DVdeck Stop\nStop", nullptr},
    {32819, "DVdeck Pause\nPause", nullptr},
    {32820, "DVdeck Record\nRecord", nullptr},
    {32821, "DVdeck Previous frame\nPrevious frame", nullptr},
    {32822, "DVdeck Next frame\nNext frame", nullptr},
    {32823, "DVdeck Rewind\nRewind", nullptr},
    {32824, "DVdeck Fast forward\nFast forward", nullptr},
    {32825, "Sync Rec\nSync Rec", nullptr},
    {32826, "DVdeck Shuttle\nShuttle", nullptr},
    {32827, "Go to the first frame\nTop frame", nullptr},
    {32828, "Jump to the previous clip\nPrevious clip", nullptr},
    {32829, "One frame back\nPrevious frame", nullptr},
    {32830, "One frame forward\nNext frame", nullptr},
    {32831, "Go to the next mark\nNext clip", nullptr},
    {32832, "Go to the last frame\nEnd frame", nullptr},
    {32833, "Set the in point\nMark In", nullptr},
    {32834, "Set the out point\nMark Out", nullptr},
    {32835, "Send in and out to the editor\nUpdate In/Out", nullptr},
    {32836, "Move the entry up\nMove up", nullptr},
    {32837, "Move the entry down\nMove down", nullptr},
    {32838, "Add the clip to the end of the play list\nAdd", nullptr},
    {32839, "Delete the entry\nDelete", nullptr},
    {32840, "Open the entry to trim it\nTrim", nullptr},
    {32841, "Play the play list\nPlay list", nullptr},
    {32842, "Insert the clip before the entry\nInsert", nullptr},
    {32860, "Add files to the play list\nAdd file to play list", nullptr},
    {ui::ID_FILE_NEW, "Make a new document\nNew", nullptr},
    {ui::ID_FILE_OPEN, "Open a clip\nOpen", nullptr},
    {ui::ID_EDIT_COPY, "Copy the selected entry\nCopy", nullptr},
    {ui::ID_EDIT_CUT, "Cut the selected entry\nCut", nullptr},
    {ui::ID_EDIT_PASTE, "Paste the copied entry\nPaste", nullptr},
};

const ui::StringTable& Table()
{
    static const ui::StringTable table(kStrings);
    return table;
}

} // namespace

std::string VideoText(int id) { return Table().Load(id).toStdString(); }

QString CommandPrompt(int command) { return Table().Load(command).section('\n', 0, 0); }

QString CommandTip(int command)
{
    const QString text = Table().Load(command);
    const qsizetype newline = text.indexOf('\n');
    return newline < 0 ? QString() : text.mid(newline + 1);
}

} // namespace kovideo
