// A tape file: raw DV frames back to back, read and written in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "dv_layout.h"
#include "platform/fullio.h"

namespace sim {

namespace {

// Opens, creates and accesses a tape as whole frames at fixed offsets in one file. The open and
// create functions obtain a descriptor and hand it to a PosixTapeFile, which closes it when
// destroyed. Frame n starts at n times the frame size, so the video standard settled at opening
// fixes the position of each read and write. Reads are bounded by an atomic frame count, which
// writes advance once the data is in the file.
void set_error(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Uses the current errno, so call it straight after the failed call, before another one can change
// it.
std::string errno_text(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// The explicit offset leaves the descriptor's shared file position alone, so reads and writes
// don't disturb each other's place. Each attempt continues past the bytes already done.
bool read_all(int fd, std::uint8_t* dst, std::size_t size, off_t at)
{
    return TransferAll(size, [&](std::size_t done) {
        return ::pread(fd, dst + done, size - done, at + static_cast<off_t>(done));
    });
}

bool write_all(int fd, const std::uint8_t* src, std::size_t size, off_t at)
{
    return TransferAll(size, [&](std::size_t done) {
        return ::pwrite(fd, src + done, size - done, at + static_cast<off_t>(done));
    });
}

class PosixTapeFile final : public TapeFile {
public:
    PosixTapeFile(std::string path, int fd, bool writable, VideoStandard standard, std::int64_t frames)
        : path_(std::move(path)), fd_(fd), writable_(writable), standard_(standard), frames_(frames)
    {
    }
    ~PosixTapeFile() override { ::close(fd_); }

    VideoStandard standard() const override { return standard_; }
    std::int64_t frame_count() const override { return frames_.load(); }

    bool read_frame(std::int64_t index, std::uint8_t* dst) const override
    {
        if (index < 0 || index >= frames_.load())
            return false;
        return read_all(fd_, dst, frame_size(), static_cast<off_t>(index) * static_cast<off_t>(frame_size()));
    }

    // Writing past the end first fills the gap with blank frames: index 10 on an empty tape writes
    // blanks 0 to 9, then the frame, and the count becomes 11. Read-only tapes and negative
    // indexes return false.
    bool write_frame(std::int64_t index, const std::uint8_t* src) override
    {
        if (!writable_ || index < 0)
            return false;
        // Writers take turns because the gap is worked out from the count and then filled;
        // read_frame takes no lock.
        std::lock_guard lock(write_mutex_);
        const off_t size = static_cast<off_t>(frame_size());
        std::int64_t end = frames_.load();
        if (index > end) {
            std::vector<std::uint8_t> blank(frame_size());
            format_blank_frame(blank.data(), standard_);
            for (; end < index; ++end) {
                if (!write_all(fd_, blank.data(), blank.size(), static_cast<off_t>(end) * size))
                    return false;
                // Counted one by one, so if a later write fails, the blanks already written stay
                // part of the tape.
                frames_.store(end + 1);
            }
        }
        if (!write_all(fd_, src, frame_size(), static_cast<off_t>(index) * size))
            return false;
        // Overwriting an existing frame leaves the count unchanged.
        if (index >= frames_.load())
            frames_.store(index + 1);
        return true;
    }

    // An empty string means no problem was found. The descriptor still reaches the original file
    // after its name is removed or reused, so the path is looked up separately.
    std::string problem() const override
    {
        struct stat now {};
        if (::fstat(fd_, &now) != 0)
            return errno_text("cannot look at tape", path_);
        struct stat there {};
        if (::stat(path_.c_str(), &there) != 0)
            return "tape " + path_ + " was deleted while in the deck";
        // Device and inode together identify a file, so another one under the same name is noticed
        // even if its size is equal.
        if (there.st_dev != now.st_dev || there.st_ino != now.st_ino)
            return "tape " + path_ + " was replaced by another file while in the deck";
        const std::int64_t frames = now.st_size / static_cast<off_t>(frame_size());
        if (frames < frames_.load())
            return "tape " + path_ + " was cut to " + std::to_string(frames) + " frames while in the deck";
        return {};
    }

private:
    std::string path_;
    int fd_;
    bool writable_;
    VideoStandard standard_;
    // Stored only after a frame's write succeeds, so a reader that sees the new count finds the
    // frame in the file.
    std::atomic<std::int64_t> frames_;
    std::mutex write_mutex_;
};

} // namespace

std::unique_ptr<TapeFile> TapeFile::open(const std::string& path, std::string* error)
{
    // Without blocking: a FIFO or a device in the tape's place must be
    // refused, not waited on.
    bool writable = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // Only a refusal of write access leads to a read-only retry; other errors, such as a missing
    // file, are reported at once.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        writable = false;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    }
    if (fd < 0) {
        set_error(error, errno_text("cannot open tape", path));
        return nullptr;
    }
    struct stat st {};
    // Checks the opened descriptor, not the path, so the answer concerns the very file that will
    // be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        set_error(error, "tape " + path + " is not a regular file");
        ::close(fd);
        return nullptr;
    }
    // The header block of the first DIF sequence: section type 000, sequence
    // 0, block 0, then the DSF bit that tells 625/50 from 525/60.
    std::uint8_t header[8];
    if (st.st_size < static_cast<off_t>(sizeof header) || !read_all(fd, header, sizeof header, 0) ||
        (header[0] >> 5) != dv::kHeader || (header[1] >> 4) != 0 || header[2] != 0) {
        set_error(error, "tape " + path + " is not DV: no DIF header at its start");
        ::close(fd);
        return nullptr;
    }
    // Matches format_blank_frame, which writes 0xBF here for PAL and 0x3F for NTSC.
    const VideoStandard standard = (header[3] & 0x80) ? VideoStandard::PAL : VideoStandard::NTSC;
    const auto frame = static_cast<off_t>(dv_frame_size(standard));
    if (st.st_size < frame) {
        set_error(error, "tape " + path + " is shorter than one DV frame (" + std::to_string(st.st_size) + " bytes)");
        ::close(fd);
        return nullptr;
    }
    // A partial frame at the end (a recording cut off) is not part of the tape.
    return std::make_unique<PosixTapeFile>(path, fd, writable, standard, static_cast<std::int64_t>(st.st_size / frame));
}

std::unique_ptr<TapeFile> TapeFile::create(const std::string& path, VideoStandard standard, std::string* error)
{
    // An existing file at this path is emptied. TapeFile::open refuses the new tape until it holds
    // at least one frame.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        set_error(error, errno_text("cannot create tape", path));
        return nullptr;
    }
    return std::make_unique<PosixTapeFile>(path, fd, true, standard, 0);
}

} // namespace sim
