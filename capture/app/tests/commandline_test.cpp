// KoVideo's command line, document names and capture file names.
#include "kovideo/capturename.h"
#include "kovideo/commandline.h"
#include "suite/numberedpath.h"

#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace kovideo;

namespace {

TEST(CommandLine, Cases)
{
    struct Case {
        const char* line;
        StartMode mode;
        LONG frame;
        const char* file;
    };
    const Case cases[] = {
        {"/335", StartMode::EditorJob, -1, ""}, // the job's in point
        {"/335 0", StartMode::EditorJob, 0, ""},
        {"/335 120", StartMode::EditorJob, 120, ""},
        {"/3351", StartMode::EditorJob, 0, ""}, // the fifth character is skipped, nothing follows
        {"/335 2147483647", StartMode::EditorJob, 0x7FFFFFFF, ""},
        {"/335 2147483648", StartMode::EditorJob, -1, ""}, // beyond 31 bits: not given
        {"/335 99999999999999999999", StartMode::EditorJob, -1, ""},
        {"/335 12a", StartMode::EditorJob, -1, ""},    // not a number: not given
        {" /335 5", StartMode::Normal, -1, " /335 5"}, // a leading blank: a file name
        {"/345", StartMode::Player, -1, ""},
        {"/345 anything at all", StartMode::Player, -1, ""},
        {"clip.avi", StartMode::Normal, -1, "clip.avi"},
        {"", StartMode::Normal, -1, ""},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.line);
        EXPECT_EQ(line.mode, c.mode) << c.line;
        EXPECT_EQ(line.jobFrame, c.frame) << c.line;
        EXPECT_EQ(line.file, c.file) << c.line;
    }
    EXPECT_EQ(RawCommandLine({"kovideo", "/335", "120"}), "/335 120");
    EXPECT_EQ(RawCommandLine({"kovideo"}), "");
}

TEST(CommandLine, DocumentNames)
{
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {{"a.avi", true},      {"Clip.AvI", true},  {"/x/y/list.DVC", true},
                          {".avi", false},      {"avi", false},      {"clip.avi.txt", false},
                          {"clip.avix", false}, {"clip.mov", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsClipDocumentName(c.name), c.accepted) << c.name;
    // A sequence needs the dot before "dvc"; a play list its ".pls".
    const Case sequences[] = {{"a.dvc", true},    {"/p/B.DVC", true}, {"mydvc", false},
                              {"/p/xdvc", false}, {".dvc", false},    {"a.dvc.avi", false}};
    for (const Case& c : sequences)
        EXPECT_EQ(IsSequenceName(c.name), c.accepted) << c.name;
    EXPECT_TRUE(IsPlayListName("k.PLS"));
    EXPECT_FALSE(IsPlayListName(".pls"));
    EXPECT_FALSE(IsPlayListName("kpls"));
    EXPECT_TRUE(FitsLinkFileField(std::string(255, 'a')));
    EXPECT_FALSE(FitsLinkFileField(std::string(256, 'a')));
}

TEST(CaptureName, NewFileNamePattern)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Clip0000", "Clip0000.avi"}, {"Clip0000.AVI", "Clip0000.AVI"}, {"a.avi", "a.avi"}, {".avi", ".avi.avi"}};
    for (const auto& [name, normal] : cases)
        EXPECT_EQ(NormalizeNewFileName(name), normal) << name;
}

TEST(CaptureName, IncrementFileNumber)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/c/Clip0000.avi", "/c/Clip0001.avi"},           {"/c/Clip0009.avi", "/c/Clip0010.avi"},
        {"/c/Clip9999.avi", "/c/Clip10000.avi"},          {"/c/Clip.avi", "/c/Clip1.avi"},
        {"/c/Take123456789.avi", "/c/Take123456790.avi"}, // the last eight digits count
        {"/c/Take199999999.avi", "/c/Take199999990.avi"}, // eight nines wrap, written over the last digit
        {"/c/99999999.avi", "/c/99999990.avi"},           {"rel0.avi", "rel1.avi"},
    };
    for (const auto& [path, next] : cases)
        EXPECT_EQ(IncrementFileNumber(path), next) << path;
}

class CaptureNameTest : public kova::test::KovaTest {};

TEST_F(CaptureNameTest, FreeNamesFollowTheCaptureCount)
{
    const std::string folder = Folders().Path("clips");
    std::filesystem::create_directory(folder);
    // A number past nine digits grows; one of eight digits wraps within its
    // last digit, so ten files take every name it reaches: none, at once.
    for (int n = 0; n <= 9; ++n)
        std::ofstream(folder + "/Full" + std::to_string(n) + ".avi") << "x";
    EXPECT_EQ(koedit::NextFreeNumberedPath(folder + "/Full0.avi", IncrementFileNumber), folder + "/Full10.avi");
    for (int n = 0; n <= 9; ++n)
        std::ofstream(folder + "/9999999" + std::to_string(n) + ".avi") << "x";
    EXPECT_EQ(koedit::NextFreeNumberedPath(folder + "/99999999.avi", IncrementFileNumber), std::nullopt);
}

} // namespace
