/*
 * Turns one table of formats, filtered by what Qt reports it can read or write, into dialog filter
 * texts, extension lookups and type numbers. IMG_GetExtensionList builds a text on first request
 * and keeps it in g_lists, so the returned pointer stays valid until the last IMG_Terminate clears
 * the map. g_lock guards the start count and these texts. Type numbers are places in the writable
 * list, so they agree with the pairs of kind 30.
 */
#include "picio.h"

#include "formats.h"

#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace picio {

namespace {

// The order matters to callers: it sets the order of the filter pairs and with it the type
// numbers.
const Format kFormats[] = {
    {"bmp", "Windows Bitmap", {"bmp"}}, {"jpeg", "JPEG", {"jpg", "jpeg"}}, {"png", "PNG", {"png"}},
    {"tiff", "TIFF", {"tif", "tiff"}},  {"tga", "Targa", {"tga"}},         {"gif", "GIF", {"gif"}},
};

// Keeps the table's order, not Qt's. The pointers lead into the static table, so those from
// separate calls can be compared.
std::vector<const Format*> Supported(const QList<QByteArray>& names)
{
    std::vector<const Format*> formats;
    for (const Format& f : kFormats)
        if (names.contains(QByteArray(f.qtName)))
            formats.push_back(&f);
    return formats;
}

std::string Patterns(const Format& format)
{
    std::string patterns;
    for (const std::string& ext : format.extensions)
        patterns += (patterns.empty() ? "*." : ";*.") + ext;
    return patterns;
}

std::string AllPatterns(const std::vector<const Format*>& formats)
{
    std::string all;
    for (const Format* f : formats)
        all += (all.empty() ? "" : ";") + Patterns(*f);
    return all;
}

std::string EachFormat(const std::vector<const Format*>& formats)
{
    std::string each;
    for (const Format* f : formats) {
        const std::string patterns = Patterns(*f);
        // JPEG gives "JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|".
        each += std::string(f->description) + " (" + patterns + ")|" + patterns + "|";
    }
    return each;
}

std::string BuildList(int kind)
{
    const std::vector<const Format*> readable = ReadableFormats();
    switch (kind) {
    case 1: return AllPatterns(readable);
    case 10: return EachFormat(readable);
    case 14: return "Image Files (" + AllPatterns(readable) + ")|" + AllPatterns(readable) + "|" + EachFormat(readable);
    // IMG_GetExtensionList lets through just four kinds, so this is kind 30.
    default: return EachFormat(WritableFormats());
    }
}

std::mutex g_lock;
int g_starts = 0;
// Map nodes do not move on insertion, so texts already handed out survive the building of others.
std::map<int, std::string> g_lists;

} // namespace

std::vector<const Format*> ReadableFormats() { return Supported(QImageReader::supportedImageFormats()); }

std::vector<const Format*> WritableFormats() { return Supported(QImageWriter::supportedImageFormats()); }

const Format* WritableFormatOf(const std::string& path)
{
    // "a.TIFF" yields ".TIFF", then "tiff" once the dot is dropped and the case lowered.
    std::string ext = std::filesystem::path(path).extension().string();
    if (ext.empty())
        return nullptr;
    ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const Format* f : WritableFormats())
        if (std::find(f->extensions.begin(), f->extensions.end(), ext) != f->extensions.end())
            return f;
    return nullptr;
}

} // namespace picio

extern "C" BOOL IMG_Initialize()
{
    std::lock_guard lock(picio::g_lock);
    ++picio::g_starts;
    return TRUE;
}

extern "C" void IMG_Terminate()
{
    std::lock_guard lock(picio::g_lock);
    // A surplus call is ignored, so the count cannot fall below 0 and spoil a later start.
    if (picio::g_starts > 0 && --picio::g_starts == 0)
        picio::g_lists.clear();
}

extern "C" const char* IMG_GetExtensionList(int kind)
{
    std::lock_guard lock(picio::g_lock);
    if (picio::g_starts == 0 || (kind != 1 && kind != 10 && kind != 14 && kind != 30))
        return nullptr;
    auto it = picio::g_lists.find(kind);
    if (it == picio::g_lists.end())
        it = picio::g_lists.emplace(kind, picio::BuildList(kind)).first;
    return it->second.c_str();
}

extern "C" int IMG_GetQTFileType(const char* path, int)
{
    const picio::Format* format = path ? picio::WritableFormatOf(path) : nullptr;
    if (!format)
        return 0;
    const std::vector<const picio::Format*> writable = picio::WritableFormats();
    // With BMP, JPEG, PNG and TIFF writable, "a.TIFF" is at index 3 and gives 4.
    return static_cast<int>(std::find(writable.begin(), writable.end(), format) - writable.begin()) + 1;
}
