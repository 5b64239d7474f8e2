// What KoVideo's project tests share: two clips on the editor's Main AV
// joined by a dissolve, and the engine's timeline saved as the editor
// saves a project.
#pragma once

#include "kova/testsupport.h"
#include "media/effectengine.h"
#include "media/mltavi.h"
#include "suite/projectfile.h"
#include "suite/timelinerecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kovideo::test {

// a and b whole (30 frames each) on Main AV, joined by a dissolve of length
// frames that ends where a ends.
inline void LoadDissolve(CMltAvi& engine, const std::string& a, const std::string& b, DWORD length)
{
    ASSERT_TRUE(engine.LoadMainEntry(a, 0, 29, FALSE));
    ASSERT_TRUE(engine.LoadMainEntry(b, 0, 29, FALSE));
    auto* record = new CEffectParam;
    record->Set(kDissolveName, FALSE, length, 720, 480, 24, 14, 672, 452);
    if (const int size = engine.GetTransitionParamSize(kDissolveName); size > 0) {
        auto* block = new BYTE[size];
        ASSERT_TRUE(engine.GetTransitionParams(kDissolveName, block));
        record->SetParamBlock(block, static_cast<DWORD>(size));
    }
    ASSERT_EQ(engine.AddTransition(0, -1, length, record), 0);
}

// The engine's tracks, transitions and titles written as a project file.
inline void SaveProject(CMltAvi& engine, const std::string& path)
{
    koedit::ProjectFile project;
    project.timeline = koedit::CaptureTimeline(engine);
    project.effects = koedit::CaptureEffects(engine);
    const std::vector<BYTE> bytes = koedit::EncodeProject(project);
    kova::test::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

} // namespace kovideo::test
