/*
 * Runs ffmpeg as a child process and turns its raw 64x64 RGB output into video features. One
 * thread reads standard output into a ring of buffers, a second keeps the tail of standard error,
 * and the calling thread takes chunks from the ring and feeds a feature per frame to the
 * accumulators. Once the stream ends, both readers are joined and the child is reaped; its status
 * and the byte count are checked before a result is returned.
 */
#include "VideoHasher.h"

#include "ChildProcess.h"
#include "PdqfFeature.h"
#include "TmkAccumulator.h"

#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tmk {

namespace {

// Bounded hand-over of frame chunks from the pipe reader to the hashing thread. A deep pipe
// plus a few chunks in flight keep ffmpeg from ever waiting on us.
class FrameChunks
{
public:
    static constexpr int kSlots = 8;
    // A whole number of frames, so no frame straddles two full chunks and the consumer needs no
    // carry-over.
    static constexpr std::size_t kChunkBytes = 16 * kFrameBytes;

    FrameChunks()
    {
        for (auto& b : buffers_)
            b.resize(kChunkBytes);
    }

    // Producer: reads the pipe to its end, one chunk at a time.
    void produce(int fd)
    {
        for (;;) {
            uint8_t* buf;
            {
                std::unique_lock lock(mutex_);
                // tail_ - head_ counts the chunks not yet released. At 8 the producer must wait,
                // because slot tail_ % 8 is then the one the consumer takes next or is still
                // using.
                changed_.wait(lock, [&] { return tail_ - head_ < kSlots || stopped_; });
                if (stopped_)
                    return;
                buf = buffers_[tail_ % kSlots].data();
            }
            // Filled without the lock: the consumer cannot reach this slot until tail_ moves past
            // it. A pipe read may return less than asked, hence the loop.
            std::size_t got = 0;
            int error = 0;
            while (got < kChunkBytes) {
                const ssize_t n = ::read(fd, buf + got, kChunkBytes - got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    error = errno;
                if (n <= 0)
                    break;
                got += std::size_t(n);
            }
            std::lock_guard lock(mutex_);
            sizes_[tail_ % kSlots] = got;
            if (got > 0)
                ++tail_;
            // A chunk falls short only at the end of the stream or on an error. If the stream
            // stops exactly on a chunk boundary, got is 0: nothing is queued, but ended_ is still
            // set.
            if (got < kChunkBytes) {
                ended_ = true;
                readError_ = error;
            }
            changed_.notify_all();
            if (ended_)
                return;
        }
    }

    // Consumer: calls fn(data, size) for every chunk in order.
    template <typename Fn> void consume(Fn fn)
    {
        for (;;) {
            const uint8_t* buf;
            std::size_t size;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return head_ < tail_ || ended_; });
                // True only after ended_, so chunks queued before the end are still delivered.
                if (head_ == tail_)
                    return;
                buf = buffers_[head_ % kSlots].data();
                size = sizes_[head_ % kSlots];
            }
            fn(buf, size);
            // The slot is released only after fn returns, so the producer cannot overwrite data
            // still being hashed.
            std::lock_guard lock(mutex_);
            ++head_;
            changed_.notify_all();
        }
    }

    // Wakes a producer waiting for a free slot. One blocked in read() does not notice, so the
    // caller must also bring the pipe to its end.
    void stop()
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

    int readError() const
    {
        std::lock_guard lock(mutex_);
        return readError_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::array<std::vector<uint8_t>, kSlots> buffers_;
    std::array<std::size_t, kSlots> sizes_{};
    uint64_t head_ = 0;
    uint64_t tail_ = 0;
    bool ended_ = false;
    bool stopped_ = false;
    int readError_ = 0;
};

// Keeps the end of ffmpeg's standard error, which holds the reason for a failure.
std::string drainTail(int fd)
{
    constexpr std::size_t kKeep = 16384;
    std::string tail;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        tail.append(buf, std::size_t(n));
        // Cutting back to 16384 bytes only once 32768 are exceeded avoids shifting the string on
        // every read.
        if (tail.size() > 2 * kKeep)
            tail.erase(0, tail.size() - kKeep);
    }
    return tail;
}

// The last line of ffmpeg's messages that is not a -stats progress line, trimmed to one line.
std::string lastMessage(const std::string& text)
{
    std::size_t end = text.size();
    while (end > 0) {
        // Progress lines end in a carriage return, so both characters separate lines. For "x: bad
        // file\nframe= 10\r" the scan from the back meets an empty line, skips "frame= 10" and
        // returns "x: bad file".
        const std::size_t start = text.find_last_of("\r\n", end - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(from, end - from);
        const auto first = line.find_first_not_of(" \t");
        const auto last = line.find_last_not_of(" \t");
        line = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
        if (!line.empty() && line.rfind("frame=", 0) != 0 && line.rfind("size=", 0) != 0) {
            if (line.size() > 300)
                line = line.substr(0, 300) + "...";
            return line;
        }
        if (start == std::string::npos)
            break;
        end = start;
    }
    return {};
}

std::string withReason(std::string message, const std::string& ffmpegText)
{
    const std::string reason = lastMessage(ffmpegText);
    if (!reason.empty())
        message += ": " + reason;
    return message;
}

} // namespace

std::vector<std::string> ffmpegArguments(const std::string& ffmpeg, const std::string& video)
{
    return {ffmpeg,     "-loglevel", "warning", "-hide_banner", "-stats", "-nostdin", "-i",
            video,      "-s",        "64:64",   "-an",          "-f",     "rawvideo", "-c:v",
            "rawvideo", "-pix_fmt",  "rgb24",   "-r",           "15",     "pipe:1"};
}

TmkFeatures hashVideo(const std::string& ffmpeg, const std::string& video,
                      const std::function<void(pid_t)>& onStart, FrameSequence* sequence)
{
    std::unique_ptr<ChildProcess> child;
    try {
        child = std::make_unique<ChildProcess>(ffmpegArguments(ffmpeg, video));
    } catch (const std::system_error& e) {
        throw std::runtime_error("cannot start ffmpeg '" + ffmpeg + "': " + e.code().message());
    }
    if (onStart)
        onStart(child->pid());
    // A deep pipe lets ffmpeg run ahead while a chunk is being hashed (best effort).
    ::fcntl(child->stdoutFd(), F_SETPIPE_SZ, 1 << 20);

    std::string ffmpegText;
    // Standard error needs its own reader: if that pipe filled up, ffmpeg would block on it and
    // stop sending frames. ffmpegText belongs to this thread until the join.
    std::thread stderrReader([&] { ffmpegText = drainTail(child->stderrFd()); });
    FrameChunks chunks;
    std::thread stdoutReader([&] { chunks.produce(child->stdoutFd()); });

    PdqfFeature pdqf;
    TmkAccumulator acc;
    FrameSequenceBuilder seconds;
    std::size_t totalBytes = 0;
    float luma[kFramePixels];
    float feature[kFeatureDim];
    try {
        chunks.consume([&](const uint8_t* data, std::size_t size) {
            totalBytes += size;
            // A trailing partial frame is not hashed but stays counted in totalBytes. With
            // 12288-byte frames, 30000 bytes give 2 frames and 5424 stray bytes, which the check
            // below reports.
            for (std::size_t off = 0; off + kFrameBytes <= size; off += kFrameBytes) {
                PdqfFeature::lumaFromRgb(data + off, luma);
                pdqf.compute(luma, feature);
                acc.addFrame(feature);
                if (sequence)
                    seconds.addFrame(feature);
            }
        });
    } catch (...) {
        // Both threads must be joined before the rethrow, since destroying a joinable std::thread
        // terminates the program. stop() frees a producer waiting for a slot, and the kill ends
        // the output a blocked read is waiting for.
        chunks.stop();
        child->kill(SIGKILL);
        stdoutReader.join();
        stderrReader.join();
        throw;
    }
    stdoutReader.join();
    stderrReader.join();
    const int status = child->wait();
    if (onStart)
        onStart(-1);

    if (const int err = chunks.readError())
        throw std::runtime_error(std::string("reading ffmpeg output failed: ") + std::strerror(err));
    // Checked before the stray bytes, because a failed ffmpeg may also cut a frame short and its
    // own message explains more.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(
            withReason("ffmpeg failed (" + describeWaitStatus(status) + ")", ffmpegText));
    if (totalBytes % kFrameBytes != 0)
        throw std::runtime_error("ffmpeg output ended inside a frame (" +
                                 std::to_string(totalBytes % kFrameBytes) + " stray bytes)");
    if (acc.frameCount() == 0)
        throw std::runtime_error(withReason("no frames decoded from '" + video + "'", ffmpegText));
    // Assigned only after the checks above, so their exceptions leave the caller's object
    // untouched.
    if (sequence)
        *sequence = seconds.finish();
    return acc.finish();
}

} // namespace tmk
