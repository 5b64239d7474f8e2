/*
 * Loads and saves the edit defaults in two places: numbers and temporary folders as profile
 * entries, the default transition as an archive file. One table of keys and member pointers drives
 * both directions, so a value added there is read and written alike. Loading takes the profile
 * first and the transition after it, because the fallback dissolve gets its length from a profile
 * value; saving keeps the same order.
 */
#include "suite/editdefaults.h"

#include "koedit/editorprofile.h"
#include "media/effectengine.h"
#include "platform/archivestream.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <cstdio>

namespace koedit {

namespace {

struct ValueKey {
    const char* key;
    LONG EditDefaults::*field;
    bool fps; // the default is the frame rate, else the field's own
};

constexpr ValueKey kValueKeys[] = {
    {"TransitionDuration", &EditDefaults::transitionDuration, true},
    {"AudioFadeOutFromA", &EditDefaults::audioFadeOutFromA, false},
    {"AudioFadeInToB", &EditDefaults::audioFadeInToB, false},
    {"FadeInDuration", &EditDefaults::fadeInDuration, true},
    {"FadeInColor", &EditDefaults::fadeInColor, false},
    {"AudioFadeIn", &EditDefaults::audioFadeIn, false},
    {"FadeOutDuration", &EditDefaults::fadeOutDuration, true},
    {"FadeOutColor", &EditDefaults::fadeOutColor, false},
    {"AudioFadeOut", &EditDefaults::audioFadeOut, false},
    {"StillImageDuration", &EditDefaults::stillImageDuration, true},
    {"TitleInDuration", &EditDefaults::titleInDuration, true},
    {"TitleDuration", &EditDefaults::titleDuration, true},
    {"TitleOutDuration", &EditDefaults::titleOutDuration, true},
};

std::string TempPathKey(std::size_t index) { return "TempPath" + std::to_string(index); }

bool LoadTransition(CEffectParam& transition)
{
    FileArchiveStream file;
    if (!file.Open(DefaultTransitionPath(), FileArchiveStream::OpenMode::read))
        return false;
    try {
        CArchive ar(file, CArchive::load);
        transition.Serialize(ar);
        return true;
    } catch (const CArchiveException&) {
        return false;
    }
}

void SetDissolve(CEffectParam& transition, bool pal, LONG duration)
{
    // Drops a parameter block that a transition file failing halfway may have left in the object.
    transition.SetParamBlock(nullptr, 0);
    transition.Set(DefaultTransitionName(), pal, duration, 720, pal ? 576 : 480, 24, pal ? 19 : 14, 672,
                   pal ? 538 : 452);
}

} // namespace

EditSettings& EditSettings::operator=(const EditSettings& other)
{
    // Assigning to itself would otherwise replace the transition with a new one and copy that onto
    // itself, losing the old.
    if (this != &other) {
        values = other.values;
        tempFolders = other.tempFolders;
        transition = std::make_unique<CEffectParam>();
        transition->CopyFrom(*other.transition);
    }
    return *this;
}

std::string DefaultTransitionPath()
{
    const std::string folder = KovaWinDir();
    return folder.empty() ? std::string() : folder + "/" + kDefaultTransitionFile;
}

EditSettings LoadEditDefaults(bool pal)
{
    EditSettings s;
    for (std::size_t i = 0;; ++i) {
        char folder[1024] = {};
        // The first missing or empty key ends the list, so the numbering must run from TempPath0
        // without gaps.
        if (!GetPrivateProfileString(kEditSection, TempPathKey(i).c_str(), "", folder, sizeof folder, kEditorProfile))
            break;
        s.tempFolders.emplace_back(folder);
    }
    // Durations with no stored value become one second: TitleDuration is 25 frames for PAL and 30
    // otherwise, while AudioFadeIn keeps the 1 of its field.
    const LONG fps = pal ? 25 : 30;
    for (const ValueKey& v : kValueKeys)
        s.values.*v.field =
            static_cast<LONG>(GetPrivateProfileInt(kEditSection, v.key, v.fps ? fps : s.values.*v.field, kEditorProfile));
    if (!LoadTransition(*s.transition))
        SetDissolve(*s.transition, pal, s.values.transitionDuration);
    return s;
}

bool SaveEditDefaults(const EditSettings& settings)
{
    // A failed profile write is remembered but does not stop the later ones.
    bool ok = true;
    for (std::size_t i = 0; i < settings.tempFolders.size(); ++i)
        ok &= WritePrivateProfileString(kEditSection, TempPathKey(i).c_str(), settings.tempFolders[i].c_str(),
                                        kEditorProfile) != FALSE;
    // A longer list saved before would come back through its later keys.
    WritePrivateProfileString(kEditSection, TempPathKey(settings.tempFolders.size()).c_str(), nullptr, kEditorProfile);
    for (const ValueKey& v : kValueKeys)
        ok &= WritePrivateProfileString(kEditSection, v.key, std::to_string(settings.values.*v.field).c_str(),
                                        kEditorProfile) != FALSE;
    // The profile entries have been written by now, so a false from here on does not mean that
    // nothing was saved.
    const std::string path = DefaultTransitionPath();
    FileArchiveStream file;
    if (path.empty() || !file.Open(path, FileArchiveStream::OpenMode::create))
        return false;
    try {
        CArchive ar(file, CArchive::store);
        settings.transition->Serialize(ar);
        // Closed here, the archive before its file, so that a CArchiveException from finishing the
        // write is still caught and the file removed.
        ar.Close();
        file.Close();
    } catch (const CArchiveException&) {
        std::remove(path.c_str());
        return false;
    }
    return ok;
}

} // namespace koedit
