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
// The longest head a reader that works on what it reads reads whole: the
// heads of nearly all pictures.
constexpr size_t kLongHead = 64 << 10;
// Readers: two to start with, which keep up with the program when the
// files are in the page cache (more only contend for the kernel's locks);
// more, up to many reads in flight, when the program has to wait long for
// them, as on a cold disk or a share.  Readers that also work on what they
// read are as many as the processors beside the program's, up to three.
constexpr size_t kFirstReaders = 2;
constexpr size_t kMostWorkers = 3;
// A read this slow was the device's, not the processor's: a small file
// comes from the page cache in a few microseconds, from a solid-state
// disk in tens.  Once the device is slow, readers are kSlowReaders at
// once (see widen), and more, up to kMostReaders, as the program waits
// long for them.
constexpr auto kSlowRead = std::chrono::microseconds(25);
constexpr size_t kSlowReaders = 16;
constexpr size_t kMostReaders = 32;
constexpr auto kLongWait = 2 * kSlowRead;
// On one processor, files the program reads itself before it decides, and
// how long one may take with the page cache (parsing and printing
// included).
constexpr int kTimedFiles = 8;
constexpr auto kSlowFile = std::chrono::microseconds(60);
// How slow the reads have been: each slow read adds kSlowWeight, each
// quick one takes one away, so that a device shows itself slow by a few
// slow reads in a row (kSlowDevice), as on a cold disk, and not by a few
// among many quick ones, as a busy processor or a page fault may cause.
// Readers are added on a long wait once a few more have been slow.
constexpr int kSlowWeight = 4;
constexpr int kSlowDevice = 8 * kSlowWeight;
constexpr int kSlowerStill = 4 * kSlowWeight;
// A few times what a reader takes over a picture.
constexpr auto kSpin = std::chrono::microseconds(50);

// What a reader read of one file: its head in the slot's buffer (ready,
// size bytes), or, too long for it, in a longer one (longsize bytes).
struct readresult {
    bool ready = false;
    size_t size = 0;
    size_t longsize = 0;
};

// A pause in a spin: the processor's own hint where it has one.
inline void cpurelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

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
    // The bytes where most heads end are asked for at once, so that the
    // walk's reads wait for one read of the device rather than each for
    // one of their own.
    posix_fadvise(fd, static_cast<off_t>(size), static_cast<off_t>(kLongHead - size), POSIX_FADV_WILLNEED);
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

int openatturn(const operand &op, const headcopy *head, const char *mode, openfile &fp) {
    fp.reset(head ? memopen(*head) : nullptr);
    if (!fp) fp.reset(jpegopen(op.name.c_str(), mode));
    if (!fp) return errno;
    return op.found && !formats::ispicture(fp.get()) ? -1 : 0;
}

struct readahead::slot {
    operand op;
    // queued: for a reader; done: for the program (ready says whether the
    // copy is complete).
    enum : int { queued, reading, done };
    // A reader takes a queued slot, or the program takes it back to read
    // the file itself (done, nothing ready).
    std::atomic<int> state{done};
    bool ready = false;
    size_t size = 0;
    unsigned char *buf = nullptr;  // lent while it is in the window
    size_t seq = 0;                // the file's place in the order
};

size_t readahead::depthfromenv() {
    const char *v = getenv("SHOT_READAHEAD");
    if (!v || !*v) return kDefaultDepth;
    char *end = nullptr;
    const unsigned long d = strtoul(v, &end, 10);
    if (*end || d == 0) return 1;
    return d > 256 ? 256 : d;
}

readahead::readahead(operands &files, size_t depth, aheadwork *work)
    : files_(files), depth_(depth), ahead_(work) {
    if (depth_ <= 1) return;
    slots_.reserve(depth_);
    for (size_t i = 0; i < depth_; i++) slots_.push_back(std::make_unique<slot>());
    // Readers that work on what they read keep it in buffers of their own
    // while the files come from the page cache (see fill).
    if (!ahead_) grow(std::min(depth_, kFirstWindow));
    // With few processors the readers take turns with the program: one
    // reader beside it on two, more once the device is slow.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus_ = std::max(1, CPU_COUNT(&set));
    dormant_ = cpus_ == 1;
    const size_t readers = ahead_ ? std::clamp<size_t>(cpus_ - 1, 1, kMostWorkers)
                                  : std::min(kFirstReaders, cpus_ - 1);
    fromtail_ = ahead_ && readers == 1 && !dormant_;
    if (!dormant_)
        for (size_t i = 0; i < readers; i++) spawn();
}

// Once the device has shown itself slow, the widest window opens and many
// reads go in flight at once: the device answers many reads in about the
// time of one.
void readahead::widen() {
    widened_ = true;
    grow(depth_);
    while (readers_.size() < kSlowReaders && readers_.size() < depth_) {
        const size_t before = readers_.size();
        spawn();
        if (readers_.size() == before) break;
    }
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
//
// While readers work on what they read and the files come from the page
// cache, a slot needs no buffer: its reader reads into a buffer of its own
// and works on it, and a file it could not work on is read again at its
// turn, from the cache.  Once the device has shown itself slow, every
// slot gets a buffer, so that its bytes need not be read twice (the files
// of slots queued without one are asked of the kernel for their turn).
void readahead::fill() {
    if (slowdevice_.load(std::memory_order_relaxed) && !widened_) widen();
    const bool bufferless = buffers_.empty();
    size_t tail = tail_.load(std::memory_order_relaxed);
    const size_t before = tail;
    while (!ended_ && tail - head_ < std::min(depth_, bufferless ? kFirstWindow : depth_) &&
           (bufferless || !free_.empty())) {
        operand op;
        if (!files_.next(op)) {
            ended_ = true;
            break;
        }
        slot &s = *slots_[tail % depth_];
        s.buf = nullptr;
        if (!bufferless) {
            s.buf = free_.back();
            free_.pop_back();
        }
        s.op = std::move(op);
        s.seq = tail;
        s.ready = false;
        s.size = 0;
        // A folder that could not be read is reported at its turn.  The
        // store publishes the slot to the reader that takes it, which may
        // have seen an earlier tail: readers skip the slots the program
        // took back, and one that counts late may take the slot's next file.
        s.state.store(s.op.error ? slot::done : slot::queued, std::memory_order_release);
        tail_.store(++tail, std::memory_order_release);
    }
    // One reader is woken; it wakes the next while there is more to read,
    // so that the waking costs the program's thread one call.
    if (tail != before && idle_.load() > 0) {
        std::lock_guard<std::mutex> lock(mu_);
        work_.notify_one();
    }
}

// Reads the rest of a JPEG's head that its slot could not hold into
// longer, from the n bytes of buf on: the walk is followed segment by
// segment, up to kLongHead bytes.  The head's length, or 0.
size_t readlonghead(int fd, const unsigned char *buf, size_t n, size_t resume,
                    std::vector<unsigned char> &longer) {
    // The bytes may be longer's own already.  Its room is made once, so
    // that they never move; it is filled only as far as the head goes.
    longer.reserve(kLongHead);
    if (buf != longer.data()) {
        longer.resize(n);
        memcpy(longer.data(), buf, n);
    }
    size_t have = n;
    while (resume > 0 && have < kLongHead) {
        // The segment the walk stopped at, and room for a few more.
        const size_t want = std::min(kLongHead, std::max(resume, have) + 4096);
        if (longer.size() < want) longer.resize(want);
        const ssize_t got = readat(fd, longer.data() + have, want - have, have);
        if (got <= 0) return 0;
        have += static_cast<size_t>(got);
        if (const size_t head = jpegheadlength(longer.data(), have, &resume)) return head;
        if (have < want) return 0;  // the file ended
    }
    return 0;
}

// Asks the kernel to read a file's first bytes into the page cache, for a
// slot without a buffer.  Only regular files, as below.
void prefetch(const std::string &name) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    posix_fadvise(fd, 0, kWarmLimit, POSIX_FADV_WILLNEED);
    close(fd);
}

// Reads one file's first bytes into its slot.  Everything that is not a
// complete copy leaves the file to be read at its turn.  A JPEG's head too
// long for the slot is read into longer, when given.
readresult readcopy(const std::string &name, unsigned char *buf, bool restrain,
                    std::vector<unsigned char> *longer) {
    readresult r;
    // Only regular files are opened ahead: opening a FIFO lets a writer
    // that waits for a reader go on (and then meet none), and a device may
    // act on being opened.  They, and anything that is not there, are
    // opened at their turn, as always.
    struct stat st {};
    if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return r;
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return r;
    if (restrain) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    // A small file is asked for one byte more than it held: a file that
    // has grown since is then not taken for whole.
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const size_t want = size < kSlotBytes ? static_cast<size_t>(size) + 1 : kSlotBytes;
    ssize_t got;
    do got = pread(fd, buf, want, 0);
    while (got < 0 && errno == EINTR);
    if (got > 0) {
        const size_t n = static_cast<size_t>(got);
        // The file is whole when it holds what was read and no more; a
        // short read of a larger file is only its first bytes.
        const bool whole = n == size && n < kSlotBytes;
        size_t resume = 0;
        if (buf[0] == 0xFF) {
            if (const size_t head = jpegheadlength(buf, n, &resume)) {
                r.ready = true;
                r.size = head;
            } else if (!whole && longer) {
                r.longsize = readlonghead(fd, buf, n, resume, *longer);
            }
        } else if (whole && formats::recognise(buf, std::min(n, formats::kHeadSize))) {
            r.ready = true;
            r.size = n;
        }
        // A longer head is brought into the page cache for its turn, when
        // it may not be there.
        if (!r.ready && !r.longsize && !whole && restrain) {
            if (resume)
                warmhead(fd, resume, buf, kSlotBytes);
            else
                posix_fadvise(fd, kSlotBytes, kWarmLimit - kSlotBytes, POSIX_FADV_WILLNEED);
        }
    }
    close(fd);
    return r;
}

void readahead::work() {
    for (;;) {
        if (fromtail_ && !slowdevice_.load(std::memory_order_relaxed)) {
            const size_t tail = tail_.load(std::memory_order_acquire);
            if (takefromtail()) continue;
            std::unique_lock<std::mutex> lock(mu_);
            idle_++;
            work_.wait(lock, [&] { return stopping_ || tail_.load(std::memory_order_acquire) != tail; });
            idle_--;
            if (stopping_) return;
            continue;
        }
        size_t i = nextread_.load();
        // A reader that took from the tail goes on from the program's
        // place once the device is slow.
        if (fromtail_) {
            const size_t shown = shown_.load(std::memory_order_acquire);
            if (i < shown) {
                nextread_.compare_exchange_weak(i, shown);
                continue;
            }
        }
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
        if (take(i)) readslot(i);
    }
}

// Takes slot i for reading if it is queued.
bool readahead::take(size_t i) {
    slot &s = *slots_[i % depth_];
    int queued = slot::queued;
    return s.state.load(std::memory_order_relaxed) == slot::queued &&
           s.state.compare_exchange_strong(queued, slot::reading);
}

void readahead::noteread(bool slow) {
    // A thread's first read also pays for the thread's start.
    thread_local bool first = true;
    if (first) {
        first = false;
        return;
    }
    if (slow) {
        if (slowness_.fetch_add(kSlowWeight) + kSlowWeight >= kSlowDevice) slowdevice_ = true;
    } else if (slowness_.load(std::memory_order_relaxed) > 0) {
        slowness_.fetch_sub(1, std::memory_order_relaxed);
    }
}

// Reads the file of slot i, which the caller has taken, and does the work
// on it.
void readahead::readslot(size_t i) {
    slot &s = *slots_[i % depth_];
    // The work is done while the files come from the page cache; on a slow
    // device the readers only read, as many as help, and the program
    // works on what they read.
    const bool working = ahead_ && !slowdevice_.load();
    // A head too long for the slot, or a slot without a buffer, is worked
    // on in a buffer of the thread's own; the file is then not given as
    // read ahead.
    thread_local std::vector<unsigned char> longer;
    unsigned char *buf = s.buf;
    if (!buf && working) {
        // Room for a long head, filled only when one comes.
        longer.reserve(kLongHead);
        if (longer.size() < kSlotBytes) longer.resize(kSlotBytes);
        buf = longer.data();
    }
    if (!buf) {
        prefetch(s.op.name);
    } else {
        const auto start = std::chrono::steady_clock::now();
        const readresult r = readcopy(s.op.name, buf, slowdevice_.load(), working ? &longer : nullptr);
        noteread(std::chrono::steady_clock::now() - start > kSlowRead);
        s.ready = r.ready && s.buf;
        s.size = r.size;
        // By the file's own place: a reader that counted late may hold a
        // later file of the same slot.
        const size_t work = s.seq % slots();
        if (working && r.ready) ahead_->run(work, s.op, headcopy{buf, r.size});
        if (working && r.longsize) ahead_->run(work, s.op, headcopy{longer.data(), r.longsize});
    }
    s.state.store(slot::done);
    if (waiting_.load()) {
        std::lock_guard<std::mutex> lock(mu_);
        done_.notify_all();
    }
}

// Takes the last queued slot of the window and reads it; false when none
// is queued.  A slot below the program's place is another file's by now,
// queued later: taken, it is read as that file, by its own place.
bool readahead::takefromtail() {
    const size_t low = shown_.load(std::memory_order_acquire);
    for (size_t i = tail_.load(std::memory_order_acquire); i-- > low;) {
        if (!take(i)) continue;
        readslot(i);
        return true;
    }
    return false;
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
    slowdevice_ = true;
    for (size_t i = 0; i < kFirstReaders; i++) spawn();
    return true;
}

// Whether the program, rather than wait for its readers, does their work:
// with the files in the page cache, its own processor is one more.  Not
// once the device has shown itself slow: then the program's waits are
// what open the window.
bool readahead::helps() const {
    return !slowdevice_.load(std::memory_order_relaxed);
}

// The program takes back the slot it waits for when no reader has begun
// it, and reads the file itself.
bool readahead::steal(slot &s) {
    int queued = slot::queued;
    return helps() && s.state.compare_exchange_strong(queued, slot::done);
}

// While the program waits for slot s, it works on the last queued file of
// the window, furthest from the readers; false when none is queued.
bool readahead::helpwith(const slot &s) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    for (size_t i = tail; i-- > head_ + 1 && s.state.load(std::memory_order_acquire) != slot::done;) {
        if (!take(i)) continue;
        readslot(i);
        return true;
    }
    return false;
}

bool readahead::next(operand &op, const headcopy *&head) {
    size_t slot;
    return next(op, head, slot);
}

bool readahead::next(operand &op, const headcopy *&head, size_t &slotno) {
    head = nullptr;
    slotno = 0;
    if (depth_ <= 1 || (dormant_ && !wake())) return files_.next(op);
    if (inuse_) {
        slot &done = *slots_[head_ % depth_];
        if (done.buf) free_.push_back(done.buf);
        done.buf = nullptr;
        head_++;
        shown_.store(head_, std::memory_order_release);
        inuse_ = false;
    }
    // The window is filled up again once half of it is read: the readers
    // are woken once for many files, not once for each.  Readers that work
    // on what they read are slower than the program, and seldom wait: the
    // window is kept full for them.
    if (buffers_.empty() || 2 * free_.size() >= buffers_.size() ||
        head_ == tail_.load(std::memory_order_relaxed))
        fill();
    if (head_ == tail_.load(std::memory_order_relaxed)) return false;
    slotno = head_ % slots();
    slot &s = *slots_[head_ % depth_];
    if (s.state.load(std::memory_order_acquire) != slot::done && !steal(s)) {
        const auto start = std::chrono::steady_clock::now();
        if (helps()) {
            // Files further on are the reader's, when it takes from the
            // tail.
            while (!fromtail_ && helpwith(s)) {
            }
            // The reader of s is at work on it: a short spin spares the
            // program a sleep and its wakening, which cost more, when the
            // reader has a processor of its own.
            for (unsigned k = 1; cpus_ > 1 && s.state.load(std::memory_order_acquire) != slot::done; k++) {
                if (k % 64 == 0 && std::chrono::steady_clock::now() - start > kSpin) break;
                cpurelax();
            }
        }
        if (s.state.load(std::memory_order_acquire) != slot::done) {
            std::unique_lock<std::mutex> lock(mu_);
            waiting_ = true;
            done_.wait(lock, [&] { return s.state.load() == slot::done; });
            waiting_ = false;
        }
        // A long wait on readers that wait on the device: more reads in
        // flight help, as many again as there are.  Readers that are quick
        // but late share the processors with the program: more of them
        // would only take turns.
        if (std::chrono::steady_clock::now() - start > kLongWait && slowdevice_.load() &&
            slowness_.load() >= kSlowerStill) {
            slowness_ = 0;
            for (size_t n = readers_.size(); n > 0 && readers_.size() < kMostReaders; n--) spawn();
        }
    }
    // The slot's operand is the program's now: no reader touches a slot
    // that is done.
    op = std::move(s.op);
    if (s.ready) {
        given_ = {s.buf, s.size};
        head = &given_;
    }
    inuse_ = true;
    return true;
}
