// The outside Windows Media encoding front end's stand-in: it loads
// asfstream by name and drives it selector by selector, as that front end
// does: information, open, the profile filter, set-up, the frames and
// samples through the write procedures (optionally in buffers the library
// allocates), the end of the file, indexing, the attributes, close.
#pragma once

#include "asfstream.h"
#include "platform/module.h"

#include <functional>
#include <string>
#include <vector>

namespace wmencoder {

struct Attributes {
    std::string title;
    std::string description;
    std::string author;
    std::string copyright;
    std::string rating;
    DWORD bitrate = 0;          // read back only
    std::uint64_t duration = 0; // read back only, 100-ns units
};

class FrontEnd {
public:
    FrontEnd();
    ~FrontEnd(); // closes and unloads
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // asfstream loaded from our library folders; false (with the loader's
    // reason) when it or one of its exports is missing.
    bool Loaded() const { return control_ != nullptr; }
    const std::string& LoadError() const { return loadError_; }

    // Every selector, as its record needs it.
    int Control(unsigned selector, DestinationRecord& record) const;
    int Information(std::string* extension, DWORD* flags) const;
    int Open() const;
    int Close() const;
    // The usable profiles within the bounds (-1: any).
    int Filter(std::int32_t lowest, std::int32_t highest, bool multiRate, std::vector<ProfileEntry>* entries) const;
    // Sets up the file with the record's video and audio fields; profile
    // null means custom. The write procedures are kept for Write*.
    int SetUp(DestinationSetup& setup);
    int WriteVideo(VideoSampleRecord& sample) const;
    int WriteAudio(AudioSampleRecord& sample) const;
    bool HasVideoInput() const { return writeVideo_ != nullptr; }
    int AllocateSample(DWORD size, INSSBuffer** sample, BYTE** buffer, DWORD* length) const;
    int ReleaseSample(INSSBuffer* sample) const;
    int End() const;
    int Index(const std::string& path) const;
    int WriteAttributes(const std::string& path, const Attributes& attributes) const;
    int ReadAttributes(const std::string& path, Attributes* attributes) const;

    // VSGetErrorMsg as it stands, and the text for a result code (empty for
    // codes without one).
    int ErrorMessage(char* buffer, int size, unsigned code) const;
    std::string Message(int code) const;

private:
    HMODULE module_ = nullptr;
    int (*control_)(unsigned, DestinationRecord*) = nullptr;
    int (*message_)(char*, int, unsigned) = nullptr;
    std::string loadError_;
    WriteVideoSampleProc writeVideo_ = nullptr;
    WriteAudioSampleProc writeAudio_ = nullptr;
};

// The setup record for pictures of width x height (YUY2, or RGB of bits
// per pixel when fourcc is 0) at timePerFrame, with 16-bit PCM. The record
// points at output, which must outlive it.
DestinationSetup MakeSetup(const std::string& output, DWORD width, DWORD height, DWORD bitsPerPixel, DWORD fourcc,
                           std::int64_t timePerFrame, DWORD sampleRate, WORD channels);

} // namespace wmencoder
