#include "readahead.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "container.h"

namespace {

// The bytes kept of one file: enough for the segments before the scan of
// most pictures.  A file that needs more is asked of the kernel to be
// read into the page cache for its turn, and then read as always.
constexpr size_t kSlotBytes = 16 << 10;
constexpr uint64_t kWarmLimit = 256 << 10;
// Readers: two to start with, which keep up with the program when the
// files are in the page cache (more only contend for the kernel's locks);
// more, up to many reads in flight, when the program has to wait long for
// them, as on a cold disk or a share.
constexpr size_t kFirstReaders = 2;
// A read this slow was the device's, not the processor's.
constexpr auto kSlowRead = std::chrono::microseconds(100);
constexpr size_t kMostReaders = 32;
constexpr auto kLongWait = std::chrono::microseconds(200);
// Slow reads that show a slow device.
constexpr int kSlowReadsOfADevice = 4;
// Files the program reads itself before it decides, and how long one may
// take with the page cache (parsing and printing included).
constexpr int kTimedFiles = 8;
constexpr auto kSlowFile = std::chrono::microseconds(60);
constexpr int kLongWaitsToGrow = 4;

bool issof(int m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Reads n bytes at off, or fewer at the end of the file; -1 on an error.
ssize_t readat(int fd, unsigned char *p, size_t n, uint64_t off) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = pread(fd, p + got, n - got, static_cast<off_t>(off + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace

// The walk of the program's JPEG scanner (lib/jpeg.cpp), step for step:
// where it stops, having taken every byte before that point.
size_t jpegheadlength(const unsigned char *b, size_t n, size_t *resume) {
    if (resume) *resume = 0;
    if (n < 2 || b[0] != 0xFF || b[1] != 0xD8) return 0;
    size_t pos = 2;
    auto length = [&](size_t at) { return (size_t{b[at]} << 8) | b[at + 1]; };
    for (;;) {
        const size_t segment = pos;
        if (resume && pos < n && b[pos] == 0xFF) *resume = segment;
        // A marker: bytes up to a 0xFF skipped, then the 0xFF bytes.
        while (pos < n && b[pos] != 0xFF) pos++;
        while (pos < n && b[pos] == 0xFF) pos++;
        if (pos >= n) {
            if (resume && segment >= n) *resume = segment;
            return 0;
        }
        const int m = b[pos++];
        if (m == 0xD9 || m == 0xDA) return pos;  // end of image, start of scan
        if (pos + 2 > n) return 0;
        const size_t len = length(pos);
        if (len < 2) return pos + 2;  // the scanner ends here
        if (issof(m)) {
            // Precision, height, width and components, then their count
            // checked against the length.
            if (pos + 8 > n) return 0;
            const size_t components = b[pos + 7];
            if (len - 2 != components * 3 + 6) return pos + 8;
        }
        if (pos + len > n) {
            if (resume) *resume = pos + len;
            return 0;
        }
        pos += len;
    }
}

namespace {

// Brings the rest of a JPEG's head into the page cache for its turn: the
// walk goes on from `from` with a read of each marker, then the bytes up
// to the start of scan are read, into buf, which they overwrite.
void warmhead(int fd, uint64_t from, unsigned char *buf, size_t size) {
    uint64_t pos = from, end = 0;
    unsigned char hdr[4];
    while (pos < kWarmLimit && readat(fd, hdr, 4, pos) == 4 && hdr[0] == 0xFF) {
        if (hdr[1] == 0xDA || hdr[1] == 0xD9) {
            end = pos + 2;
            break;
        }
        pos += 2 + ((uint64_t{hdr[2]} << 8) | hdr[3]);
    }
    if (end == 0) end = std::min<uint64_t>(pos, kWarmLimit);
    for (uint64_t off = size; off < end; off += size)
        if (readat(fd, buf, size, off) <= 0) break;
}

}  // namespace

FILE *memopen(const headcopy &head) {
    // A stream over no bytes at all cannot be made; the copy is never empty.
    return fmemopen(const_cast<unsigned char *>(head.data), head.size, "rb");
}

struct readahead::slot {
    operand op;
    // queued: for a reader; done: for the program (ready says whether the
    // copy is complete).
    enum : int { queued, reading, done };
    std::atomic<int> state{done};
    bool ready = false;
    size_t size = 0;
    unsigned char *buf = nullptr;  // lent while it is in the window
};

size_t readahead::depthfromenv() {
    const char *v = getenv("SHOT_READAHEAD");
    if (!v || !*v) return kDefaultDepth;
    char *end = nullptr;
    const unsigned long d = strtoul(v, &end, 10);
    if (*end || d == 0) return 1;
    return d > 256 ? 256 : d;
}

readahead::readahead(operands &files, size_t depth) : files_(files), depth_(depth) {
    if (depth_ <= 1) return;
    slots_.reserve(depth_);
    for (size_t i = 0; i < depth_; i++) slots_.push_back(std::make_unique<slot>());
    grow(std::min(depth_, kFirstWindow));
    // With few processors the readers take turns with the program: one
    // reader while the reads are quick, more once the device is slow.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus_ = std::max(1, CPU_COUNT(&set));
    dormant_ = cpus_ <= 2;
    if (!dormant_)
        for (size_t i = 0; i < kFirstReaders; i++) spawn();
}

// More buffers, up to n in all.
void readahead::grow(size_t n) {
    while (buffers_.size() < n) {
        buffers_.emplace_back(new unsigned char[kSlotBytes]);
        free_.push_back(buffers_.back().get());
    }
}

readahead::~readahead() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread &t : readers_) t.join();
}

void readahead::spawn() {
    try {
        readers_.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
        // No more threads: the ones there are read on.
    }
}

// Queues operands until the window is full.  The folder walk is the
// program's own thread's: only it touches the operands.
void readahead::fill() {
    size_t tail = tail_.load(std::memory_order_relaxed);
    const size_t before = tail;
    while (!ended_ && tail - head_ < depth_ && !free_.empty()) {
        operand op;
        if (!files_.next(op)) {
            ended_ = true;
            break;
        }
        slot &s = *slots_[tail % depth_];
        s.buf = free_.back();
        free_.pop_back();
        s.op = std::move(op);
        s.ready = false;
        s.size = 0;
        // A folder that could not be read is reported at its turn.
        s.state.store(s.op.error ? slot::done : slot::queued, std::memory_order_relaxed);
        tail_.store(++tail, std::memory_order_release);
    }
    // One reader is woken; it wakes the next while there is more to read,
    // so that the waking costs the program's thread one call.
    if (tail != before && idle_.load() > 0) {
        std::lock_guard<std::mutex> lock(mu_);
        work_.notify_one();
    }
}

// Reads one file's first bytes into its slot.  Everything that is not a
// complete copy leaves the file to be read at its turn.
void readcopy(const std::string &name, unsigned char *buf, bool &ready, size_t &size) {
    ready = false;
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return;
    }
    // The kernel's own read-ahead would read far more than the few
    // kilobytes wanted.
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    const size_t want =
        st.st_size > 0 && static_cast<uint64_t>(st.st_size) < kSlotBytes ? static_cast<size_t>(st.st_size) : kSlotBytes;
    const ssize_t got = readat(fd, buf, want, 0);
    if (got > 0) {
        const size_t n = static_cast<size_t>(got);
        // The file is whole when it holds no more than was read.
        const bool whole = n == static_cast<uint64_t>(st.st_size) && n < kSlotBytes;
        size_t resume = 0;
        if (buf[0] == 0xFF) {
            if (const size_t head = jpegheadlength(buf, n, &resume)) {
                ready = true;
                size = head;
            }
        } else if (whole && formats::recognise(buf, std::min(n, formats::kHeadSize))) {
            ready = true;
            size = n;
        }
        // A longer head is brought into the page cache for its turn.
        if (!ready && !whole) {
            if (resume)
                warmhead(fd, resume, buf, kSlotBytes);
            else
                posix_fadvise(fd, kSlotBytes, kWarmLimit - kSlotBytes, POSIX_FADV_WILLNEED);
        }
    }
    close(fd);
}

void readahead::work() {
    for (;;) {
        size_t i = nextread_.load();
        if (i >= tail_.load(std::memory_order_acquire)) {
            std::unique_lock<std::mutex> lock(mu_);
            idle_++;
            work_.wait(lock, [&] {
                return stopping_ || nextread_.load() < tail_.load(std::memory_order_acquire);
            });
            idle_--;
            if (stopping_) return;
            continue;
        }
        if (!nextread_.compare_exchange_weak(i, i + 1)) continue;
        if (i + 1 < tail_.load(std::memory_order_acquire) && idle_.load() > 0) {
            std::lock_guard<std::mutex> lock(mu_);
            work_.notify_one();
        }
        slot &s = *slots_[i % depth_];
        if (s.state.load(std::memory_order_acquire) != slot::queued) continue;
        bool ready = false;
        size_t size = 0;
        const auto start = std::chrono::steady_clock::now();
        readcopy(s.op.name, s.buf, ready, size);
        if (std::chrono::steady_clock::now() - start > kSlowRead) slowreads_++;
        s.ready = ready;
        s.size = size;
        s.state.store(slot::done);
        if (waiting_.load()) {
            std::lock_guard<std::mutex> lock(mu_);
            done_.notify_all();
        }
    }
}

// Whether the files the program reads itself take long: then the device
// is slow, and the readers start.
bool readahead::wake() {
    const auto now = std::chrono::steady_clock::now();
    if (timed_++ > 0) spent_ += now - last_;
    last_ = now;
    if (timed_ <= kTimedFiles) return false;
    const bool slow = spent_ > kSlowFile * kTimedFiles;
    timed_ = 0;
    spent_ = {};
    if (!slow) return false;
    dormant_ = false;
    for (size_t i = 0; i < kFirstReaders; i++) spawn();
    return true;
}

bool readahead::next(operand &op, const headcopy *&head) {
    head = nullptr;
    if (depth_ <= 1 || (dormant_ && !wake())) return files_.next(op);
    if (inuse_) {
        slot &done = *slots_[head_ % depth_];
        free_.push_back(done.buf);
        done.buf = nullptr;
        head_++;
        inuse_ = false;
    }
    // The window is filled up again once half of it is read: the readers
    // are woken once for many files, not once for each.
    if (2 * free_.size() >= buffers_.size() || head_ == tail_.load(std::memory_order_relaxed)) fill();
    if (head_ == tail_.load(std::memory_order_relaxed)) return false;
    slot &s = *slots_[head_ % depth_];
    if (s.state.load(std::memory_order_acquire) != slot::done) {
        const auto start = std::chrono::steady_clock::now();
        {
            std::unique_lock<std::mutex> lock(mu_);
            waiting_ = true;
            done_.wait(lock, [&] { return s.state.load() == slot::done; });
            waiting_ = false;
        }
        // A long wait on readers that wait on the device: more reads in
        // flight help, as many again as there are; a few such waits (not
        // one a busy machine may cause) open the widest window.  Readers
        // that are quick but late share the processors with the program:
        // more of them would only take turns.
        if (std::chrono::steady_clock::now() - start > kLongWait &&
            slowreads_.load() >= kSlowReadsOfADevice) {
            slowreads_ = 0;
            for (size_t n = readers_.size(); n > 0 && readers_.size() < kMostReaders; n--) spawn();
            if (++longwaits_ >= kLongWaitsToGrow) grow(depth_);
        }
    }
    op = s.op;
    if (s.ready) {
        given_ = {s.buf, s.size};
        head = &given_;
    }
    inuse_ = true;
    return true;
}
