#include "koaudio/editorjob.h"

#include <cstdio>

namespace koaudio {

std::optional<koedit::LinkRecord> EditorJob::Take(HWND mainWindow)
{
    if (!memory_.Valid())
        return std::nullopt;
    // The index comes from another process: a value past the records would
    // reach outside the link block.
    const DWORD index = memory_.NextRecordIndex();
    if (index >= static_cast<DWORD>(koedit::kLinkRecordCount))
        return std::nullopt;
    index_ = static_cast<int>(index);
    koedit::LinkRecord record = memory_.Record(index_);
    memory_.SetRecordState(index_, mainWindow);
    return record;
}

std::optional<std::pair<LONG, LONG>> EditorJob::Reread() const
{
    if (index_ < 0)
        return std::nullopt;
    const koedit::LinkRecord record = memory_.Record(index_);
    return std::pair{record.in, record.out};
}

void EditorJob::Leave()
{
    if (index_ >= 0)
        memory_.SetRecordState(index_, 0);
    index_ = -1;
}

HWND EditorJob::SendPoints(HWND mainWindow, const std::string& path, LONG in, LONG out)
{
    if (!memory_.Valid() || memory_.TargetWindow() == 0 || out < in)
        return 0;
    if (index_ >= 0 && memory_.RecordState(index_) == mainWindow) {
        memory_.SetRecordInOut(index_, in, out);
        memory_.SetRecordChanged(index_, 1);
        return memory_.Record(index_).editor;
    }
    memory_.SetHeaderClip(koedit::LinkHeaderClip{path, in, out, mainWindow});
    return memory_.TargetWindow();
}

namespace {

int Bcd(BYTE b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

const BYTE* FindTimecodePack(const BYTE* block)
{
    for (int i = 0; i < 3; ++i)
        if (block[5 * i] == 0x13)
            return block + 5 * i;
    return nullptr;
}

} // namespace

RecInformation ReadRecInformation(const BYTE* block, bool dropFrame)
{
    RecInformation info{"No Information", "No Information", "No Information", "No Information"};
    if (!block)
        return info;
    char text[64];
    if (const BYTE* tc = FindTimecodePack(block)) {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", Bcd(tc[4] & 0x3F), Bcd(tc[3] & 0x7F),
                      Bcd(tc[2] & 0x7F), dropFrame ? ';' : ':', Bcd(tc[1] & 0x3F));
        info.position = text;
    }
    if (block[85] == 0x60) {
        const int channel = Bcd(block[86]) + 100 * Bcd(block[87] & 0x0F);
        switch (block[88] >> 6) {
        case 0: info.source = "Camera"; break;
        case 1: info.source = "Line"; break;
        case 2: std::snprintf(text, sizeof text, "Cable Ch%d", channel); info.source = text; break;
        default: std::snprintf(text, sizeof text, "Tuner Ch%d", channel); info.source = text;
        }
    }
    if (block[95] == 0x62) {
        static const char* const kWeekdays[] = {"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"};
        const int day = Bcd(block[97] & 0x3F), month = Bcd(block[98] & 0x1F), yy = Bcd(block[99]);
        const int year = yy < 91 ? 2000 + yy : 1900 + yy;
        // Zeller's rule for the weekday (0 Sunday).
        const int m = month < 3 ? month + 12 : month, y = month < 3 ? year - 1 : year;
        const int weekday = (day + 13 * (m + 1) / 5 + y + y / 4 - y / 100 + y / 400 + 6) % 7;
        std::snprintf(text, sizeof text, "%04d/%02d/%02d  %s", year, month, day, kWeekdays[weekday]);
        info.date = text;
    }
    if (block[100] == 0x63) {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", Bcd(block[104] & 0x3F), Bcd(block[103] & 0x7F),
                      Bcd(block[102] & 0x7F));
        info.time = text;
    }
    return info;
}

} // namespace koaudio
