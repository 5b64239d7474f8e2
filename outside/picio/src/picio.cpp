#include "picio.h"

#include <QByteArray>
#include <QImageReader>

#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex g_lock;
int g_starts = 0;
std::map<int, std::string> g_lists;

std::string BuildList(int kind)
{
    std::string all, each;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const std::string ext = format.toLower().toStdString();
        const std::string pattern = "*." + ext;
        all += (all.empty() ? "" : ";") + pattern;
        std::string upper = ext;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        each += upper + " (" + pattern + ")|" + pattern + "|";
    }
    if (kind == 1)
        return "Image Files (" + all + ")|" + all + "|";
    return each;
}

} // namespace

extern "C" BOOL IMG_Initialize()
{
    std::lock_guard lock(g_lock);
    ++g_starts;
    return TRUE;
}

extern "C" void IMG_Terminate()
{
    std::lock_guard lock(g_lock);
    if (g_starts > 0 && --g_starts == 0)
        g_lists.clear();
}

extern "C" const char* IMG_GetExtensionList(int kind)
{
    std::lock_guard lock(g_lock);
    if (g_starts == 0)
        return nullptr;
    auto it = g_lists.find(kind);
    if (it == g_lists.end())
        it = g_lists.emplace(kind, BuildList(kind)).first;
    return it->second.c_str();
}
