// The copy job: frames of a clip's range read with their audio at the
// output rate and written into a new DV AVI as a capture writes them, or,
// in a reference copy, as reference records to where the frames lie.
#include "media/copythread.h"

#include "media/devicelink.h"
#include "media/enginemessages.h"
#include "media/mltavi.h"
#include "media/riff.h"
#include "platform/dialogs.h"
#include "platform/lasterror.h"
#include "platform/window.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Room for a second of audio at any rate with what a conversion adds.
constexpr std::size_t kCopyAudioBytes = 196000;
constexpr DWORD kHeaderFlags = 44;
constexpr DWORD kHeaderImageSize = 200;
constexpr DWORD kRecordHeader = 16;

const char kWriteFailed[] = "ファイルの書き込みに失敗しました。";

bool SameFile(const struct stat& file, const std::string& other)
{
    struct stat st {};
    return stat(other.c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}

} // namespace

CCopyThread::CCopyThread() : audio_(kCopyAudioBytes / sizeof(std::int16_t)) {}

CCopyThread::~CCopyThread()
{
    if (copyThread_.joinable())
        copyThread_.join();
}

void CCopyThread::SetSource(const std::string& path, LONG in, LONG out)
{
    sourcePath_ = path;
    in_ = in;
    out_ = out;
}

BOOL CCopyThread::StartJob(LONG mode, const std::string& destination, LONG, HWND ownerWindow)
{
    if ((mode != kJobCopy && mode != kJobReferenceCopy) || busy.exchange(TRUE))
        return FALSE;
    // The last copy's thread has posted its end message and is returning.
    if (copyThread_.joinable())
        copyThread_.join();
    frame_.resize(static_cast<std::size_t>(g_dvEngine.geometry.frameSize));
    referenceMode_ = mode == kJobReferenceCopy;
    jobMode = kJobCopy;
    jobState = kStateIdle;
    stopped_ = FALSE;
    owner = ownerWindow;
    // The destination is about to be overwritten: whatever this object had
    // open is closed, and nothing of the destination is read.
    (void)Open(std::string(), TRUE);
    clipPath = destination;
    source_.reset();
    if (!timeline_ && !sourcePath_.empty()) {
        source_ = std::make_unique<CAVIThread>();
        source_->owner = ownerWindow;
        // Open tells of its failures, and the copy's start of a missing source.
        (void)source_->Open(sourcePath_, TRUE);
    }
    currentFrame = in_;
    displayFrame = in_;
    referenceChunkSize_ = static_cast<DWORD>(g_dvEngine.geometry.frameSize);
    onOwnThread = TRUE;
    copyThread_ = std::thread(&CCopyThread::RunCopy, this);
    return TRUE;
}

void CCopyThread::RunCopy()
{
    stopRequest = FALSE;
    SetCaptureBusyFlag(1);
    // The capture's rate correction never changes the output rate of a copy.
    settings.cap32To48 = 0xFFFF;
    // The copy's own output rate: the setting when it starts, 48000 when unset.
    const LONG rate = GetEngineSettings().outputAudioRate;
    rate_ = rate != 0 ? rate : 48000;
    if (timeline_)
        CopyTimelineRange();
    else
        CopyClipRange();
    SetCaptureBusyFlag(0);
    source_.reset();
    jobMode = kJobNone;
    // Idle before the owner hears of the end.
    busy = FALSE;
    if (owner)
        PostMessage(owner, WM_COMMAND, kCaptureEndedCommand, 0);
}

void CCopyThread::Stop()
{
    std::lock_guard<std::mutex> hold(EngineStopLock());
    if (jobState == kStateCopying) {
        jobState = kStateIdle;
        // The job thread owns the clip state while it runs: it goes back to
        // the in point when the loop has ended.
        stopped_ = TRUE;
    }
}

void CCopyThread::UpdateStatusText()
{
    // The copy loop keeps the display frame itself.
    if (jobState != kStateCopying)
        CAVIThread::UpdateStatusText();
}

EngineSettings CCopyThread::JobSettings() const
{
    EngineSettings settings = GetEngineSettings();
    settings.separateCapture = FALSE;
    settings.videoOnly = FALSE;
    return settings;
}

void CCopyThread::ReportUnreadableSource() const
{
    // Open tells of every failure but a missing file.
    if (!FileExists(sourcePath_))
        ReportFailure(owner, EngineResult{ERROR_FILE_NOT_FOUND, sourcePath_, {}});
}

void CCopyThread::CopyClipRange()
{
    if (!source_ || !source_->IsOpen()) {
        ReportUnreadableSource();
        return;
    }
    source_->SetPlayRange(in_, out_);
    if (const EngineResult begun = BeginCopyFile(); !begun) {
        ReportFailure(owner, begun);
        (void)source_->Open(std::string(), FALSE); // only closes
        return;
    }
    // The source delivers its frames as a playback does: with its own PCM
    // audio at the output rate.
    source_->SetState(kStatePlaying);
    source_->SelectAudioRate(kJobPlay, rate_);
    CopyFrames([this](LONG at) { return source_->ReadFrame(at, frame_.data()); },
               [this](LONG at) {
                   if (!referenceMode_)
                       return WriteVideoChunk(frame_.data());
                   CNoBufferingFile* file = source_->GetFrameSource(at);
                   return file ? WriteFrameReference(file->GetFileName(), source_->frameOffsets[at], 0)
                               : WriteFrameReference(source_->clipPath, source_->frameOffsets[at],
                                                     static_cast<DWORD>(at));
               },
               sourcePath_);
    source_->SetState(kStateIdle);
    source_->SelectAudioRate(kJobNone, 0);
}

void CCopyThread::CopyTimelineRange()
{
    CMltAvi& timeline = *timeline_;
    timeline.PrepareSequenceRun();
    if (const EngineResult begun = BeginCopyFile(); !begun) {
        ReportFailure(owner, begun);
        return;
    }
    const LONG state = timeline.GetState();
    timeline.SetState(kStatePlaying);
    timeline.PropagateModeToClips(kJobPlay, rate_);
    std::string unreadable;
    CopyFrames(
        [&](LONG at) {
            EngineResult read = timeline.ReadTimelineFrame(at, frame_.data());
            if (!read)
                unreadable = timeline.GetClipPathAt(at);
            return read;
        },
        [&](LONG at) {
            if (!referenceMode_)
                return WriteVideoChunk(frame_.data());
            // Frames made only by playing (titles, transitions, stills) are data.
            if (timeline.IsFrameRendered(at))
                return WriteDataFrame();
            // The record names the clip's own frame, as a clip copy's does.
            DWORD sourceFrame = 0;
            if (timeline.FindInsertEntryAt(at, &sourceFrame) < 0)
                timeline.FindMainEntryAt(at, FALSE, &sourceFrame);
            const DWORD offset = timeline.GetClipFrameEntryAt(at);
            if (CNoBufferingFile* file = timeline.GetSourceFileAt(at))
                return WriteFrameReference(file->GetFileName(), offset, 0);
            const std::string path = timeline.GetClipPathAt(at);
            return path.empty() ? WriteDataFrame() : WriteFrameReference(path, offset, sourceFrame);
        },
        unreadable);
    timeline.PropagateModeToClips(kJobNone, 0);
    timeline.SetState(state);
}

EngineResult CCopyThread::BeginCopyFile()
{
    if (EngineResult opened = clipFile.Open(clipPath, CNoBufferingFile::modeWrite); !opened)
        return opened;
    BuildAviHeader();
    // A copy is marked as indexed but not as a capture file.
    PutDword(g_dvEngine.aviHeader + kHeaderFlags, kAvifHasIndex);
    if (referenceMode_)
        PutDword(g_dvEngine.aviHeader + kHeaderImageSize, kMaxReferenceRecord);
    groups_.clear();
    runs_.clear();
    dataFramesWritten_ = FALSE;
    groupCursor_ = 0;
    groupCursorStart_ = 0;
    EngineResult begun = WriteAviHeader();
    if (begun)
        begun = PrepareCapture(2048, -1, audio_.data());
    KeepWriteFailure(begun);
    audioBufferBytes = static_cast<DWORD>(kCopyAudioBytes);
    return {};
}

EngineResult CCopyThread::WriteCopyFrame(LONG at, const std::function<EngineResult(LONG)>& write)
{
    if (EngineResult written = write(at); !written)
        return written;
    return CaptureFrameAudio(frame_.data());
}

void CCopyThread::ReportWriteFailure() const
{
    // The message stays the one users know; the cause travels in the report.
    ReportResult(owner, EngineResult{writeCause.code, clipPath, kWriteFailed}, MB_ICONINFORMATION);
}

void CCopyThread::CopyFrames(const std::function<EngineResult(LONG)>& read,
                             const std::function<EngineResult(LONG)>& write, const std::string& unreadablePath)
{
    LONG written = 0;
    LONG at = in_;
    EngineResult readCause;
    jobState = writeFailed ? kStateIdle : kStateCopying;
    for (LONG left = out_ - in_ + 1; left > 0 && jobState == kStateCopying; --left) {
        if (stopRequest || EscapePressed()) {
            Stop();
            break;
        }
        if (!(readCause = read(at)))
            break;
        if (EngineResult copied = WriteCopyFrame(at, write); !copied) {
            KeepWriteFailure(copied);
            break;
        }
        ++written;
        displayFrame = ++at;
        if (!onOwnThread) {
            MSG msg;
            if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE) && msg.message != WM_MOUSEWHEEL)
                DispatchMessage(&msg);
        }
    }
    jobState = kStateIdle;
    currentFrame = stopped_ ? in_ : at;
    if (!readCause)
        ReportReadFailure(owner, unreadablePath, readCause);

    frameCount = written;
    if (written == 0) {
        if (writeFailed)
            ReportWriteFailure();
        (void)clipFile.Close(); // the empty copy goes
        unlink(clipPath.c_str());
    } else {
        FinishCopy();
    }
    DeleteOldParts();
}

void CCopyThread::FinishCopy()
{
    const DWORD frameSize = static_cast<DWORD>(g_dvEngine.geometry.frameSize);
    DWORD end = 0;
    if (!writeFailed) {
        // The index and lists leave their write's cause as the last error.
        SetLastError(ERROR_SUCCESS);
        const EngineResult flushed = FlushAudioChunk();
        if (flushed && WriteAviIndex(end) && referenceMode_ && !dataFramesWritten_) {
            for (const ReferenceRun& run : runs_) {
                const DWORD bytes = WriteReferenceList(run);
                if (bytes == 0) {
                    end = 0;
                    break;
                }
                end += bytes;
            }
        }
        // Close writes the last block, which a full disk may refuse too: the
        // file's length tells whether it reached the disk.
        (void)clipFile.Close();
        if (end == 0 || GetFileLength(clipPath) < LONGLONG(end))
            KeepWriteFailure(flushed ? LastErrorResult(clipPath) : flushed);
    } else {
        (void)clipFile.Close(); // recovered below from what reached the disk
    }
    if (writeFailed) {
        // Whatever reached the disk is kept as a valid clip, and the user
        // learns that the copy is short.
        ReportWriteFailure();
        // What cannot be kept goes, the failure already told.
        (void)RecoverAviIndex(end);
    }
    // The rate readers may expect: records instead of frames.
    if (referenceMode_ && largestChunkPair >= frameSize)
        largestChunkPair += kMaxReferenceRecord - frameSize;
    if (end != 0) {
        // A copy whose header cannot be made to fit its data is no clip.
        if (const EngineResult finished = FinishAviFile(end); !finished) {
            ReportFileFailure(owner, finished);
            end = 0;
        }
    }
    if (end == 0)
        unlink(clipPath.c_str());
    frameOffsets.clear();
    audioChunkOffsets.clear();
    audioChunkSizes.clear();
    groups_.clear();
    runs_.clear();
}

EngineResult CCopyThread::WriteFrameReference(const std::string& path, DWORD offset, DWORD frameIndex)
{
    const auto length = static_cast<DWORD>(path.size());
    const DWORD size = (length + 20) & ~3u;
    // A path too long for a record: the frame goes in as it is.
    if (size > kMaxReferenceRecord)
        return WriteDataFrame();
    BYTE record[kMaxReferenceRecord] = {};
    PutDword(record, MakeFourCC("REF "));
    PutDword(record + 4, offset);
    PutDword(record + 8, frameIndex);
    PutDword(record + 12, (length + 4) & ~3u);
    std::memcpy(record + kRecordHeader, path.data(), length);
    if (EngineResult written = WriteReferenceChunk(record, size); !written)
        return written;
    if (runs_.empty() || runs_.back().path != path)
        runs_.push_back({path, {}});
    runs_.back().offsets.push_back(offset);
    return {};
}

EngineResult CCopyThread::WriteReferenceChunk(const BYTE* record, DWORD size)
{
    // A reference AVI stays below 2 GB, as a capture's does.
    if (static_cast<LONG>(writePosition + size + 8) < 0)
        return {ERROR_FILE_TOO_LARGE, clipPath, {}};
    if (EngineResult written = WriteChunk(clipFile, MakeFourCC("00db"), record, size); !written)
        return written;
    frameOffsets.push_back(writePosition);
    writePosition += size + 8;
    frameCount = static_cast<LONG>(frameOffsets.size());
    referenceChunkSize_ = size;
    AddToGroup(size);
    return {};
}

EngineResult CCopyThread::WriteDataFrame()
{
    // The copy's own video chunk size is the frame size.
    if (EngineResult written = WriteVideoChunk(frame_.data()); !written)
        return written;
    referenceChunkSize_ = static_cast<DWORD>(g_dvEngine.geometry.frameSize);
    AddToGroup(referenceChunkSize_);
    dataFramesWritten_ = TRUE;
    return {};
}

void CCopyThread::AddToGroup(DWORD size)
{
    if (groups_.empty() || groups_.back().size != size)
        groups_.push_back({size, 0});
    ++groups_.back().length;
}

DWORD CCopyThread::VideoChunkSizeOf(LONG n) const
{
    if (groups_.empty())
        return videoChunkSize;
    if (n < groupCursorStart_) {
        groupCursor_ = 0;
        groupCursorStart_ = 0;
    }
    while (groupCursor_ + 1 < groups_.size() && n >= groupCursorStart_ + groups_[groupCursor_].length)
        groupCursorStart_ += groups_[groupCursor_++].length;
    return groups_[groupCursor_].size;
}

DWORD CCopyThread::WriteReferenceList(const ReferenceRun& run)
{
    const auto length = static_cast<DWORD>(run.path.size());
    const DWORD nameField = (length + 4) & ~3u;
    const auto count = static_cast<DWORD>(run.offsets.size());
    const DWORD size = nameField + 4 * count + 12;
    std::vector<BYTE> list(8 + std::size_t(size), 0);
    PutChunkHeader(list.data(), MakeFourCC("JUNK"), size);
    PutDword(list.data() + 8, MakeFourCC("REFI"));
    PutDword(list.data() + 12, nameField);
    std::memcpy(list.data() + 16, run.path.data(), length);
    BYTE* p = list.data() + 16 + nameField;
    PutDword(p, count);
    for (DWORD offset : run.offsets)
        PutDword(p += 4, offset);
    return clipFile.Write(list.data(), static_cast<DWORD>(list.size())) ? size + 8 : 0;
}

bool CCopyThread::KeepsDataFile(const std::string& path) const
{
    // The files the source reads from, which this copy's records point into:
    // the source clip's, or those of every clip of the timeline.
    struct stat file {};
    if (stat(path.c_str(), &file) != 0)
        return false;
    const auto reads = [&](const CAVIThread& clip) {
        if (SameFile(file, clip.clipPath))
            return true;
        for (const auto& referenced : clip.sources)
            if (SameFile(file, referenced->GetFileName()))
                return true;
        return false;
    };
    if (timeline_) {
        for (DWORD i = 0; i < timeline_->GetClipPoolCount(); ++i)
            if (reads(*timeline_->GetPoolClip(i)))
                return true;
        return false;
    }
    return source_ && reads(*source_);
}

void CCopyThread::DeleteOldParts()
{
    if (!referenceMode_)
        return;
    (void)dataFile.Close(); // a copy writes no data file: this only lets go of one
    for (DWORD n = 0; n < kMaxDataFiles; ++n) {
        const std::string path = DataFilePath(n);
        struct stat st {};
        if (stat(path.c_str(), &st) != 0)
            break;
        // Read-only files stay, and so do the files the copy points into.
        if ((st.st_mode & S_IWUSR) != 0 && !KeepsDataFile(path))
            unlink(path.c_str());
    }
}
