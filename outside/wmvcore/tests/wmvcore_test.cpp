/*
 * Drives the writer, profile, metadata editor and indexer interfaces end to end on real files in
 * the test's folder. The large test writes an ASF file and hands the same path on: to the probe,
 * then to the editor for attributes, then to the indexer, then to the editor again, so each stage
 * depends on what the one before left on disk. Indexing reports its end through a callback object,
 * which the test waits on before it reads the file again. Two smaller tests cover indexed access
 * to a profile's lists and the refusal of a file that is not ASF.
 */
#include "wmvcore.h"

#include "kova/testsupport.h"
#include "probe.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

// Asks twice: a null buffer yields the size, then the block is filled. The callers write through
// pbFormat, so the block must stay where it is; returning the vector keeps its storage, while a
// later copy would still point into the old one. EXPECT is used because ASSERT cannot return from
// a function with a value.
std::vector<BYTE> MediaTypeBytes(IWMMediaProps* props)
{
    DWORD size = 0;
    EXPECT_EQ(props->GetMediaType(nullptr, &size), S_OK);
    std::vector<BYTE> bytes(size);
    EXPECT_EQ(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data()), &size), S_OK);
    return bytes;
}

// Keeps the outcome of WMT_CLOSED under the mutex until the test asks for it. Other statuses are
// acknowledged and dropped.
class StatusWaiter final : public ComObject<IWMStatusCallback> {
public:
    HRESULT OnStatus(WMT_STATUS status, HRESULT result, WMT_ATTR_DATATYPE, BYTE*, void* context) override
    {
        std::lock_guard lock(mutex_);
        if (status == WMT_CLOSED) {
            closed_ = true;
            result_ = result;
            context_ = context;
            changed_.notify_all();
        }
        return S_OK;
    }
    bool WaitClosed(HRESULT* result, void** context)
    {
        std::unique_lock lock(mutex_);
        // The predicate makes the order irrelevant: if WMT_CLOSED came before the wait, this
        // returns at once. After 30 seconds without it the answer is false, and the outputs are
        // still E_FAIL and null.
        const bool closed = changed_.wait_for(lock, std::chrono::seconds(30), [&] { return closed_; });
        *result = result_;
        *context = context_;
        return closed;
    }

protected:
    void* FindInterface(REFIID riid) override
    {
        return riid == IID_IUnknown || riid == IID_IWMStatusCallback ? this : nullptr;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    HRESULT result_ = E_FAIL;
    void* context_ = nullptr;
};

using WmvCoreTest = kova::test::KovaTest;

// A system profile's file written from YUY2 pictures and 48 kHz PCM, given
// its attributes and indexed: ffprobe reads the streams, the size and rate
// of the profile, and the attributes.
// A profile's two lists answer alike: their count, and an item with a
// reference for the caller; a null pointer and an index past the end refused.
TEST_F(WmvCoreTest, AProfilesStreamsAndExclusionsAnswerByIndex)
{
    ComHeld<IWMProfileManager> manager;
    ASSERT_EQ(WMCreateProfileManager(&manager), S_OK);
    ComHeld<IWMProfile> profile;
    ASSERT_EQ(manager->CreateEmptyProfile(0x90000, &profile), S_OK);
    ComHeld<IWMStreamConfig> stream;
    ASSERT_EQ(profile->CreateNewStream(WMMEDIATYPE_Audio, &stream), S_OK);
    ASSERT_EQ(profile->AddStream(stream.p), S_OK);
    ComHeld<IWMMutualExclusion> exclusion;
    ASSERT_EQ(profile->CreateNewMutualExclusion(&exclusion), S_OK);
    ASSERT_EQ(profile->AddMutualExclusion(exclusion.p), S_OK);

    DWORD count = 0;
    EXPECT_EQ(profile->GetStreamCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    // Cleared so that the 1 left by the stream count cannot pass for the exclusion count.
    count = 0;
    EXPECT_EQ(profile->GetMutualExclusionCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(profile->GetStreamCount(nullptr), E_POINTER);
    EXPECT_EQ(profile->GetMutualExclusionCount(nullptr), E_POINTER);

    ComHeld<IWMStreamConfig> kept; // the profile's own copy
    EXPECT_EQ(profile->GetStream(0, &kept), S_OK);
    EXPECT_NE(kept.p, nullptr);
    ComHeld<IWMMutualExclusion> same;
    EXPECT_EQ(profile->GetMutualExclusion(0, &same), S_OK);
    // An exclusion comes back as the very object that was added, whereas for the stream only a
    // non-null pointer is required.
    EXPECT_EQ(same.p, exclusion.p);
    // With one item in each list, index 1 is the first one past the end; the refused call must
    // also leave the output null.
    ComHeld<IWMStreamConfig> past;
    EXPECT_EQ(profile->GetStream(1, &past), E_INVALIDARG);
    EXPECT_EQ(past.p, nullptr);
    ComHeld<IWMMutualExclusion> pastExclusion;
    EXPECT_EQ(profile->GetMutualExclusion(1, &pastExclusion), E_INVALIDARG);
    EXPECT_EQ(pastExclusion.p, nullptr);
    EXPECT_EQ(profile->GetStream(0, nullptr), E_POINTER);
    EXPECT_EQ(profile->GetMutualExclusion(0, nullptr), E_POINTER);
    // The references taken are the caller's: the profile goes first, the
    // items held stay usable.
    profile.p->Release();
    // The reference was given up by hand, so the holder must not release it again.
    profile.p = nullptr;
    WORD number = 7;
    EXPECT_EQ(kept->GetStreamNumber(&number), S_OK);
    EXPECT_EQ(same->SetType(GUID{}), S_OK);
}

TEST_F(WmvCoreTest, WritesAnIndexedAsfFileWithItsAttributes)
{
    ComHeld<IWMProfileManager> manager;
    ASSERT_EQ(WMCreateProfileManager(&manager), S_OK);
    ComHeld<IWMProfile> profile;
    ASSERT_EQ(manager->LoadSystemProfile(2, &profile), S_OK); // 320 x 240 at 25
    ComHeld<IWMWriter> writer;
    ASSERT_EQ(WMCreateWriter(nullptr, &writer), S_OK);
    ASSERT_EQ(writer->SetProfile(profile.p), S_OK);
    const std::string path = Folders().Path("out.asf");
    // Widening byte by byte is right only for an ASCII path.
    ASSERT_EQ(writer->SetOutputFilename(std::wstring(path.begin(), path.end()).c_str()), S_OK);
    DWORD inputs = 0;
    ASSERT_EQ(writer->GetInputCount(&inputs), S_OK);
    ASSERT_EQ(inputs, 2u);

    ComHeld<IWMInputMediaProps> video;
    ASSERT_EQ(writer->GetInputProps(1, &video), S_OK);
    auto type = MediaTypeBytes(video.p);
    auto* wm = reinterpret_cast<WM_MEDIA_TYPE*>(type.data());
    wm->subtype = WMMEDIASUBTYPE_YUY2;
    // 333667 units of 100 ns are one picture at 29.97 per second, and 0x32595559 is 'YUY2' read as
    // a little-endian word. The input is larger than the profile's 320 x 240, so the writer has to
    // scale.
    wmvcore::WriteVideoInfo({720, 480, 0, 0, 333667, 16, 0x32595559}, wm->pbFormat);
    ASSERT_EQ(video->SetMediaType(wm), S_OK);
    ASSERT_EQ(writer->SetInputProps(1, video.p), S_OK);
    // RGB555 is not taken.
    wm->subtype = WMMEDIASUBTYPE_RGB555;
    ASSERT_EQ(video->SetMediaType(wm), S_OK);
    // The properties object accepts the type and the writer refuses it. The YUY2 input set before
    // must stay in force, since the samples below are YUY2.
    EXPECT_EQ(writer->SetInputProps(1, video.p), E_INVALIDARG);

    ComHeld<IWMInputMediaProps> audio;
    ASSERT_EQ(writer->GetInputProps(0, &audio), S_OK);
    auto audioType = MediaTypeBytes(audio.p);
    auto* wa = reinterpret_cast<WM_MEDIA_TYPE*>(audioType.data());
    // PCM, two channels of 16 bits: 4 bytes per sample frame, and 48000 x 4 = 192000 bytes per
    // second.
    wmvcore::WriteWaveFormat({1, 2, 48000, 192000, 4, 16, 0}, wa->pbFormat);
    ASSERT_EQ(audio->SetMediaType(wa), S_OK);
    ASSERT_EQ(writer->SetInputProps(0, audio.p), S_OK);

    ASSERT_EQ(writer->BeginWriting(), S_OK);
    constexpr int kFrames = 60; // two seconds at 29.97
    for (int f = 0; f < kFrames; ++f) {
        ComHeld<INSSBuffer> picture;
        ASSERT_EQ(writer->AllocateSample(720 * 480 * 2, &picture), S_OK);
        BYTE* data = nullptr;
        DWORD length = 0;
        picture->GetBufferAndLength(&data, &length);
        // Even bytes are luma from 16 to 215, odd bytes neutral chroma. The ramp moves by 4 per
        // picture, so byte 0 is 16 in picture 0 and 20 in picture 1.
        for (DWORD i = 0; i < length; ++i)
            data[i] = static_cast<BYTE>(i % 2 ? 128 : 16 + (i / 2 + 4 * f) % 200);
        ASSERT_EQ(writer->WriteSample(1, static_cast<QWORD>(f) * 333667, 0, picture.p), S_OK);
        ComHeld<INSSBuffer> sound;
        // One picture lasts 1601.6 sample frames at 48 kHz; 1601 whole ones of 4 bytes are sent
        // with each.
        ASSERT_EQ(writer->AllocateSample(1601 * 4, &sound), S_OK);
        sound->GetBufferAndLength(&data, &length);
        std::memset(data, 0, length);
        ASSERT_EQ(writer->WriteSample(0, static_cast<QWORD>(f) * 333667, 0, sound.p), S_OK);
    }
    ASSERT_EQ(writer->EndWriting(), S_OK);

    probe::File file = probe::Probe(path);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.container, "asf");
    ASSERT_TRUE(file.First("video") && file.First("audio"));
    EXPECT_EQ(file.First("video")->codec, "wmv2");
    EXPECT_EQ(file.First("video")->width, 320);
    EXPECT_EQ(file.First("video")->height, 240);
    // The 60 pictures span 2.002 seconds, so the profile's rate leaves about 50 of them.
    EXPECT_NEAR(file.First("video")->frames, 50, 1); // two seconds at 25
    EXPECT_EQ(file.First("audio")->codec, "wmav2");
    EXPECT_EQ(file.First("audio")->sampleRate, 22050);

    ComHeld<IWMMetadataEditor> editor;
    ASSERT_EQ(WMCreateEditor(&editor), S_OK);
    const std::wstring wide(path.begin(), path.end());
    ASSERT_EQ(editor->Open(wide.c_str()), S_OK);
    ComHeld<IWMHeaderInfo> header;
    ASSERT_EQ(editor->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void**>(&header)), S_OK);
    const std::wstring title = L"Évening walk";
    // The length is in bytes and counts the terminator: 12 characters give 13 units. The accented
    // letter also tests the conversion to the UTF-8 tag.
    ASSERT_EQ(header->SetAttribute(0, L"Title", WMT_TYPE_STRING, reinterpret_cast<const BYTE*>(title.c_str()),
                                   static_cast<WORD>((title.size() + 1) * sizeof(wchar_t))),
              S_OK);
    EXPECT_EQ(header->SetAttribute(0, L"Colour", WMT_TYPE_STRING, reinterpret_cast<const BYTE*>(title.c_str()),
                                   static_cast<WORD>((title.size() + 1) * sizeof(wchar_t))),
              E_INVALIDARG);
    ASSERT_EQ(editor->Flush(), S_OK);
    EXPECT_EQ(probe::Probe(path).tags["title"], "Évening walk");

    auto* waiter = new StatusWaiter;
    ComHeld<IWMIndexer> indexer;
    ASSERT_EQ(WMCreateIndexer(&indexer), S_OK);
    int context = 0;
    // The address of context is handed back by the callback, so the local must live until
    // WMT_CLOSED; the test therefore waits before releasing the waiter.
    ASSERT_EQ(indexer->StartIndexing(wide.c_str(), waiter, &context), S_OK);
    HRESULT result = E_FAIL;
    void* reported = nullptr;
    EXPECT_TRUE(waiter->WaitClosed(&result, &reported));
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(reported, &context);
    waiter->Release();
    // The attributes and streams survive indexing.
    file = probe::Probe(path);
    EXPECT_EQ(file.tags["title"], "Évening walk");
    EXPECT_NEAR(file.First("video")->frames, 50, 1);

    ASSERT_EQ(editor->Open(wide.c_str()), S_OK);
    WORD stream = 0;
    WMT_ATTR_DATATYPE kind;
    BYTE value[8];
    WORD length = sizeof value;
    ASSERT_EQ(header->GetAttributeByName(&stream, L"Duration", &kind, value, &length), S_OK);
    EXPECT_EQ(kind, WMT_TYPE_QWORD);
    EXPECT_NEAR(static_cast<double>(wmvcore::Get64(value)) / 1e7, 2.0, 0.15);
    // The length goes in as the buffer's capacity and comes out as the value's size, so it is set
    // again before reuse.
    length = sizeof value;
    EXPECT_EQ(header->GetAttributeByName(&stream, L"Rating", &kind, value, &length), WMV_E_NOT_FOUND);
    EXPECT_EQ(editor->Close(), S_OK);
}

TEST_F(WmvCoreTest, IndexingAFileThatIsNotAsfFailsAtOnce)
{
    const std::string path = Folders().Path("not.asf");
    kova::test::WriteFileBytes(path, std::string(4096, 'x'));
    ComHeld<IWMIndexer> indexer;
    ASSERT_EQ(WMCreateIndexer(&indexer), S_OK);
    auto* waiter = new StatusWaiter;
    // The failure is the return value itself, so there is no callback to wait for.
    EXPECT_EQ(indexer->StartIndexing(std::wstring(path.begin(), path.end()).c_str(), waiter, nullptr), WMV_E_FILE_OPEN);
    waiter->Release();
}

} // namespace
