// DvClip: the state of one DV AVI clip as the engine's clip objects hold it
// (the job object derives from it), with the operations on its files and on
// the audio of its frames:
//  - type-2 DV AVI files: the 2048-byte header, "00db"/"01wb" chunks, the
//    idx1 index, patching, index recovery after an aborted capture, reading;
//  - reference AVIs whose frame chunks point into numbered raw data files;
//  - the parallel WAVE file of the second stereo pair;
//  - the audio of DV frames: extraction, packing, sample counts per frame.
// Files are little-endian, written and read field by field.
#pragma once

#include "media/dvaudio.h"
#include "media/dvglobals.h"
#include "media/enginemessages.h"
#include "media/nobufferingfile.h"
#include "media/wavefile.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// Chunk sizes up to this mark a reference record in a reference AVI.
constexpr DWORD kMaxReferenceRecord = 276;
// Numbered data files of a separate capture: clip.000 to clip.999.
constexpr DWORD kMaxDataFiles = 1000;

// Fills the process-wide AVI and WAVE header templates for the current standard.
void BuildAviHeader();

// The files a reference AVI's frames lie in (its data files, or the sources
// of its reference lists), each once, in the order first met; empty for a
// plain AVI or one that cannot be read with all its files.
std::vector<std::string> ReferencedFiles(const std::string& aviPath);

class DvClip {
public:
    DvClip();
    virtual ~DvClip();
    DvClip(const DvClip&) = delete;
    DvClip& operator=(const DvClip&) = delete;

    // ---- Writing (the capture and copy jobs drive these in this order) ----

    // Writes the header template at the clip file's position.
    EngineResult WriteAviHeader();
    // Starts the data part at dataStart: empties the index, deletes old data
    // files of this name and, when the process-wide separate-capture flag is
    // set, opens data file 000 (a data file that cannot be opened, or a path
    // too long for a reference record, leaves the capture a plain one).
    void PrepareAviWrite(DWORD dataStart);
    // One frame: a "00db" chunk, or a reference record plus a raw chunk in
    // the current data file. Refused past the 2 GB limit or at a 1001st data
    // file (ERROR_FILE_TOO_LARGE), else the cause of a write failure.
    EngineResult WriteVideoChunk(const BYTE* frame);
    // One "01wb" chunk of interleaved 16-bit stereo; refused past 2 GB
    // (ERROR_FILE_TOO_LARGE), else the cause of a write failure.
    EngineResult WriteAudioChunk(const void* samples, DWORD bytes);
    // Writes idx1 after the data; end gets the position after it, 0 when
    // the write failed, whose cause is returned. The file's last block goes
    // out when the clip file is closed.
    EngineResult WriteAviIndex(DWORD& end);
    // After a capture stopped on a write failure (clip and data files
    // closed): keeps whole audio seconds of what reached the disk and writes
    // an index that fits. end gets the position after the index, or 0 when
    // nothing is left (frame count 0; the caller deletes the files): then
    // the cause of the data file's cut or of the index's write that failed,
    // none when too little reached the disk to keep.
    EngineResult RecoverAviIndex(DWORD& end);
    // Separate capture after a write failure: drops the last, possibly
    // incomplete frame from the data files.
    void RemoveLastDataFileFrame();
    // Patches a copy of the header (2048 bytes) from this clip's state.
    void PatchAviHeader(BYTE* header, DWORD end) const;
    // Reopens the finished AVI, patches its header and cuts it at end.
    EngineResult FinishAviFile(DWORD end);
    // Deletes the data files 000, 001, ... up to the first that is missing.
    void DeleteDataFiles() const;
    // The path of data file n (the clip's extension replaced by "%03d").
    std::string DataFilePath(DWORD n) const;

    // The parallel WAVE file of the second stereo pair.
    EngineResult OpenCaptureWave();
    EngineResult AppendCaptureWave(const void* samples, DWORD bytes);
    // Closes the file, keeps the whole sample frames that reached the disk
    // with a header that claims them, and deletes a file that got no data;
    // a close, reopening or patch that failed is the cause returned.
    EngineResult FinishCaptureWave();

    // ---- Reading ----

    // Reads the AVI at clipPath into the index; the clip file stays open on
    // success. A file that cannot be opened or is not a DV AVI of this form
    // is refused, reported and its cause returned.
    EngineResult ParseAviFile();
    // The files a reference AVI's records or lists name, opened for reading:
    // a source that cannot be opened is reported and its cause returned, a
    // malformed record or list makes the clip unusable.
    EngineResult OpenReferenceSources();
    EngineResult ReadReferenceList(LONG& listIndex, LONG& frameCounter, DWORD chunkSize);
    void CloseReferenceSources();
    LONG FindReferenceSource(const std::string& path) const;
    void ResolveReferencePath(std::string& path) const;
    // Frames of a raw data file, from its size; 0 when missing.
    DWORD CountFramesInFile(const std::string& path) const;
    // The source file of frame n in a reference AVI, or null for a frame in
    // the AVI itself.
    CNoBufferingFile* GetFrameSource(LONG n);
    // length bytes at offset inside frame n, exactly as stored; else why
    // not: a frame the clip does not hold (ERROR_INVALID_PARAMETER, the
    // clip's path), a reference frame whose source is not open
    // (kTextNoReferenceSource, the clip's path), or with the file the frame
    // lies in its read error, its end inside the frame (ERROR_HANDLE_EOF)
    // or a chunk that is no frame.
    EngineResult ReadFramePart(LONG n, DWORD offset, DWORD length, BYTE* buffer);
    // The whole of frame n as stored, else why not (as ReadFramePart).
    EngineResult ReadRawFrame(LONG n, BYTE* buffer);

    // ---- Audio of DV frames ----

    // Takes the first stereo pair of a frame into the frame sample buffer
    // (and the second pair of four-channel audio into the second-pair
    // buffer): bytes (samples × 4), 0 without usable audio, -1 when the
    // frame's aspect differs from the clip's or a rate change could not be
    // flushed.
    LONG ExtractFrameAudio(const BYTE* frame, BOOL capturing);
    // Puts n samples of the frame sample buffer (and the second-pair buffer
    // for four-channel 32 kHz) into a frame with its packs; without samples
    // the frame keeps its own audio (silenced in DVCPRO mode).
    LONG PackFrameAudio(LONG frameNumber, BYTE* dvFrame, BOOL haveSamples, LONG n, LONG rate);
    void WriteSilentAudio(LONG frameNumber, BYTE* dvFrame, LONG rate, BOOL fourChannelLayout);
    void WriteAudioPacks(LONG frameNumber, BYTE* dvFrame, LONG rate, BOOL twoChannel);
    // Samples of frame f at the working rate.
    LONG SamplesInFrame(LONG f) const;
    // Byte offset (4 per stereo sample) of frame f's first sample at rate r.
    DWORD AudioOffsetOfFrame(LONG f, LONG r) const;
    // Measures the samples per frame of an unlocked NTSC capture.
    void MeasureAudioRate();

    // The output audio rate this object's reads convert and pack to (0: as
    // recorded): that of the run they belong to (a play, scrub, copy or
    // export, fixed when the run begins), outside a run the engine's setting.
    LONG OutputAudioRate() const;

    // ---- State ----

    std::string clipPath;
    CNoBufferingFile clipFile;
    CNoBufferingFile dataFile;
    HWND owner = 0; // parent of the engine's messages

    LONG frameCount = 0;
    LONG audioChunkCount = 0;
    LONG currentFrame = 0;
    DWORD moviSize = 0;
    DWORD totalAudioBytes = 0;
    std::vector<DWORD> frameOffsets;
    std::vector<DWORD> audioChunkOffsets;
    std::vector<DWORD> audioChunkSizes;
    DWORD dataStart = 0;
    DWORD writePosition = 0;
    DWORD largestChunkPair = 0;

    WORD workingAudioRate = 0;
    WORD sourceAudioRate = 0;
    WORD channels = 0;
    DWORD audioRefillSize = 0; // one second of the clip's audio in bytes
    BOOL hasAudio = FALSE;
    BOOL wasCaptureFile = FALSE;
    LONG wide = -1; // -1 unknown, 0 4:3, 1 16:9

    // What the header says of the video stream.
    LONG headerWidth = 0;
    LONG headerHeight = 0;
    DWORD videoHandler = 0;
    DWORD videoCompression = 0;

    // Separate capture.
    BOOL separateActive = FALSE;
    DWORD framesInDataFile = 0;
    DWORD maxFramesPerDataFile = 0;
    DWORD dataFileNumber = 0;
    DWORD videoChunkSize = 0; // of this file's video chunks and index entries
    std::string dataFilePath; // the path the reference records carry

    // Reference AVI reading.
    std::vector<std::unique_ptr<CNoBufferingFile>> sources;
    std::vector<BYTE> referenceFlags;
    std::vector<WORD> sourceIndex; // 0xFFFF: the frame lies in the AVI itself
    BOOL sourcesOpen = FALSE;
    BOOL referenceClip = FALSE;
    BOOL repeatedFrames = FALSE;

    // Parallel WAVE file.
    BOOL captureWave = FALSE;
    BOOL waveOpen = FALSE;
    std::string wavePath;
    CNoBufferingFile waveFile;
    DWORD waveDataSize = 0;

    // Audio bookkeeping.
    WORD detectedRate = 0;
    BOOL firstSecondCheck = FALSE;
    BOOL rateChanged = FALSE;
    BOOL fourChannel = FALSE;
    LONG secondPairBytes = -1;
    // The audio of the frame this clip decodes or packs: the first stereo
    // pair, the second pair of four-channel audio, and the frame's
    // de-shuffled halves.
    std::int16_t frameSamples[2 * kMaxFrameSamples] = {};
    std::int16_t secondPair[2 * kMaxFrameSamples] = {};
    BYTE halfBuffer[2][3 * kMaxFrameSamples] = {};
    BOOL measuredAudio = FALSE;
    LONG measuredPer30[3] = {}; // by rate code: 48, 44.1, 32 kHz
    LONG measuredFine[3] = {};
    // The fewest and the most samples one of the measured frames held.
    LONG measuredLow = 0, measuredHigh = 0;
    ResamplerState resamplerA;
    DvClipSettings settings;

protected:
    // A frame's samples into the half buffers, as its AAUX source pack (rate
    // code, n samples) lays them out: sets fourChannel; the second pair's
    // count (n without four channels).
    LONG DeshuffleFrameHalves(const BYTE* frame, int sequences, const BYTE* pack, int code, LONG n);
    // The reads that follow belong to a run at rate, or with kNoAudioRun to none.
    static constexpr LONG kNoAudioRun = -1;
    void SetRunAudioRate(LONG rate) { runAudioRate_ = rate; }
    // A capture flushes its buffered second here when the recorded rate
    // changes, and says why it could not be written; a clip that is not
    // capturing holds nothing to flush.
    virtual EngineResult FlushAudioChunk() { return {}; }
    // A data file that carries this clip's numbers but must stay: a copy's
    // source may read its frames from it.
    virtual bool KeepsDataFile(const std::string&) const { return false; }
    // The size of frame n's video chunk: this file's video chunk size,
    // unless a writer mixes sizes (a reference copy).
    virtual DWORD VideoChunkSizeOf(LONG) const { return videoChunkSize; }
    // The settings this object writes its files with: the program's, unless
    // its job has settings of its own.
    virtual EngineSettings JobSettings() const { return GetEngineSettings(); }

private:
    std::atomic<LONG> runAudioRate_{kNoAudioRun};
    // idx1 with its header for the first frames and audio chunks.
    std::vector<BYTE> BuildAviIndex(LONG frames, LONG audioChunks) const;
    // Opens one source of a reference AVI; reports what keeps it closed.
    EngineResult OpenReferenceSource(CNoBufferingFile& file, const std::string& path) const;
    void ClearIndex();
};
