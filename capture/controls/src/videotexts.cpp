/*
 * Holds the English texts of the video controls and looks them up by numeric id. One constant
 * array feeds one shared string table, and the three public functions read from that table. One
 * returns an entry whole, while the other two split a command's entry at its first newline into a
 * longer prompt and a short tip.
 */
#include "kovideo/videotexts.h"

#include "kovideo/commandids.h"
#include "platform/ui/commandids.h"
#include "platform/ui/strings.h"

namespace kovideo {

namespace {

// Message rows are single texts, while command rows hold prompt, newline, tip, so a command text
// without the newline would lose its tip. The %lu and %s in rows 1009 and 1010 are printf-style
// placeholders: changing their type or order means changing the arguments wherever the text is
// formatted.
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
    {ID_EDIT_SEPARATE, "Separate the clip at the current frame\nSeparate", nullptr},
    {ID_FILE_BATCH_CAPTURE, "Batch capture or seamless capture\nBatch capture", nullptr},
    {ID_FILE_SAVE_STILL, "Save the frame as a still image\nSave as still image", nullptr},
    {ID_PLAYLIST_NEW, "Make a new play list\nNew play list", nullptr},
    {ID_PLAYLIST_OPEN, "Open a play list\nOpen play list", nullptr},
    {ID_PLAYLIST_SAVE, "Save the play list\nSave play list", nullptr},
    {ID_VIEW_PLAYLIST, "Show or hide the play list\nPlay list", nullptr},
    {ID_CAPTURE, "Start capture\nCapture", nullptr},
    {ID_PLAY_PAUSE, "Playback/Pause\nPlay/Pause", nullptr},
    {ID_STOP, "Stop\nStop", nullptr},
    {ID_DECK_PLAY, "DVdeck Play\nPlay", nullptr},
    {ID_DECK_STOP, "DVdeck Stop\nStop", nullptr},
    {ID_DECK_PAUSE, "DVdeck Pause\nPause", nullptr},
    {ID_DECK_RECORD, "DVdeck Record\nRecord", nullptr},
    {ID_DECK_PREV_FRAME, "DVdeck Previous frame\nPrevious frame", nullptr},
    {ID_DECK_NEXT_FRAME, "DVdeck Next frame\nNext frame", nullptr},
    {ID_DECK_REWIND, "DVdeck Rewind\nRewind", nullptr},
    {ID_DECK_FORWARD, "DVdeck Fast forward\nFast forward", nullptr},
    {ID_SYNC_REC, "Sync Rec\nSync Rec", nullptr},
    {ID_DECK_SHUTTLE, "DVdeck Shuttle\nShuttle", nullptr},
    {ID_PLAY_TOP_FRAME, "Go to the first frame\nTop frame", nullptr},
    {ID_PLAY_PREV_CLIP, "Jump to the previous clip\nPrevious clip", nullptr},
    {ID_PLAY_PREV_FRAME, "One frame back\nPrevious frame", nullptr},
    {ID_PLAY_NEXT_FRAME, "One frame forward\nNext frame", nullptr},
    {ID_PLAY_NEXT_CLIP, "Go to the next mark\nNext clip", nullptr},
    {ID_PLAY_END_FRAME, "Go to the last frame\nEnd frame", nullptr},
    {ID_PLAY_SET_IN, "Set the in point\nMark In", nullptr},
    {ID_PLAY_SET_OUT, "Set the out point\nMark Out", nullptr},
    {ID_PLAY_SEND_IN_OUT, "Send in and out to the editor\nUpdate In/Out", nullptr},
    {ID_LIST_MOVE_UP, "Move the entry up\nMove up", nullptr},
    {ID_LIST_MOVE_DOWN, "Move the entry down\nMove down", nullptr},
    {ID_LIST_ADD, "Add the clip to the end of the play list\nAdd", nullptr},
    {ID_LIST_DELETE, "Delete the entry\nDelete", nullptr},
    {ID_LIST_TRIM, "Open the entry to trim it\nTrim", nullptr},
    {ID_PLAYLIST_PLAY, "Play the play list\nPlay list", nullptr},
    {ID_LIST_INSERT, "Insert the clip before the entry\nInsert", nullptr},
    {ID_PLAYLIST_ADD_FILES, "Add files to the play list\nAdd file to play list", nullptr},
    {ui::ID_FILE_NEW, "Make a new document\nNew", nullptr},
    {ui::ID_FILE_OPEN, "Open a clip\nOpen", nullptr},
    {ui::ID_EDIT_COPY, "Copy the selected entry\nCopy", nullptr},
    {ui::ID_EDIT_CUT, "Cut the selected entry\nCut", nullptr},
    {ui::ID_EDIT_PASTE, "Paste the copied entry\nPaste", nullptr},
};

const ui::StringTable& Table()
{
    // Built on the first call and then shared by every lookup. Initialisation of a local static is
    // thread-safe, and kStrings has static storage, so the rows stay in place as long as the table
    // does.
    static const ui::StringTable table(kStrings);
    return table;
}

} // namespace

// Returns the entry as UTF-8 with nothing filled in: placeholders remain, and a command id yields
// both halves with the newline between them.
std::string VideoText(int id) { return Table().Load(id).toStdString(); }

// Field 0 is everything before the first newline, or the whole text if there is none, so
// ID_PLAYLIST_SAVE gives "Save the play list".
QString CommandPrompt(int command) { return Table().Load(command).section('\n', 0, 0); }

QString CommandTip(int command)
{
    const QString text = Table().Load(command);
    const qsizetype newline = text.indexOf('\n');
    // For ID_PLAYLIST_SAVE the newline is at index 18, so the tip starts at 19: "Save play list".
    // Without the check, a missing newline (-1) would make mid(0) return the whole text as the
    // tip; instead the result is a null string.
    return newline < 0 ? QString() : text.mid(newline + 1);
}

} // namespace kovideo
