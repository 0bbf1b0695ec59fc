// Reading ahead: while the program reads one file, a few threads already
// read the first bytes of the files after it, so that on a cold archive
// the device has many reads in flight instead of one.  The program gets,
// for each file in turn, either a copy of every byte its reading of that
// file will take (a JPEG's segments through the start of scan, or a small
// file whole), or nothing: then it opens and reads the file as always, and
// meets any error at the same point as always.  So the output, messages
// and statuses are those of reading one file after the other.  A program
// may also have the readers do its own work on each file they read (see
// aheadwork), while the files come from the page cache.
//
// Only regular files are read ahead; the slots' buffers are made by the
// program's thread, and any failure of a reader is "not read ahead".
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exif.h"
#include "operands.h"

// A file's first bytes, read ahead.
struct headcopy {
    const unsigned char *data;
    size_t size;
};

// Work a reader may do on a file as soon as it has read the file's first
// bytes: the program's own reading of the file, made ahead of its turn.
// It runs on the reader's thread and keeps what it makes in storage of its
// own for the slot, which the program takes at the file's turn.  Work on
// one slot never meets work on another, nor the program's use of a slot
// it was handed.
class aheadwork {
public:
    virtual ~aheadwork() = default;
    virtual void run(size_t slot, const operand &op, const headcopy &head) = 0;
};

class readahead {
public:
    // depth: how many files may be queued at once; 1 reads nothing ahead.
    // Fewer are, with as few buffers, until reads have shown the device
    // slow: then the window grows to depth.  work, when not null, is run on
    // every file read while the device is not slow.
    readahead(operands &files, size_t depth, aheadwork *work = nullptr);
    ~readahead();
    readahead(const readahead &) = delete;
    readahead &operator=(const readahead &) = delete;

    // The next operand, and its bytes when they were read ahead (null:
    // open it as always); they stay valid until the next call.
    bool next(operand &op, const headcopy *&head);
    // The same, with the slot the work on the file, if it ran, kept its
    // result in.
    bool next(operand &op, const headcopy *&head, size_t &slot);
    // How many slots a work's storage needs: the work is done only while
    // the window is at its first width, so that no two files in it share
    // one.
    size_t slots() const { return std::min(depth_, kFirstWindow); }

    // The depth the environment asks for (SHOT_READAHEAD), else the
    // default; at least 1.
    static size_t depthfromenv();
    // The widest window: on a cold disk 128 files in flight read as fast
    // as more, which cost memory.  Its 2 MiB of buffers are made only once
    // the device has shown itself slow; until then the window is 32 files.
    static constexpr size_t kDefaultDepth = 128;
    static constexpr size_t kFirstWindow = 32;

private:
    struct slot;
    void fill();
    void work();
    void spawn();
    bool wake();
    void grow(size_t n);
    void widen();

    void noteread(bool slow);
    void readslot(size_t i);
    bool helps() const;
    bool steal(slot &s);
    bool helpwith(const slot &s);
    bool takefromtail();
    bool take(size_t i);

    operands &files_;
    size_t depth_;
    aheadwork *ahead_ = nullptr;
    std::vector<std::unique_ptr<slot>> slots_;
    // The buffers of the slots in the window: made by the program's thread
    // as the window grows, and lent to one slot at a time.
    std::vector<std::unique_ptr<unsigned char[]>> buffers_;
    std::vector<unsigned char *> free_;
    std::vector<std::thread> readers_;
    // The program's thread fills slots and reads them in order; readers
    // take the queued ones in order.  Slots go to readers through tail_
    // and back through each slot's state, without a lock; the lock and
    // its conditions serve only a side that has nothing to do.
    std::mutex mu_;
    std::condition_variable work_, done_;
    size_t head_ = 0;                   // the slot the program reads next
    std::atomic<size_t> tail_{0};       // one past the last slot filled
    std::atomic<size_t> nextread_{0};   // the next slot a reader takes
    std::atomic<size_t> shown_{0};      // head_, for a reader that takes from the tail
    std::atomic<bool> stopping_{false};
    std::atomic<int> idle_{0};          // readers waiting for work
    std::atomic<bool> waiting_{false};  // the program waits for a slot
    bool ended_ = false;                // no more operands
    bool inuse_ = false;                // the program holds slot head_ - 1
    std::atomic<int> slowness_{0};      // how slow the reads have been of late
    std::atomic<bool> slowdevice_{false};  // reads have shown the device slow
    size_t cpus_ = 1;
    // With one processor the program reads its files itself, as if not
    // reading ahead, until they take long to read: readers would only take
    // turns with it while the files are in the page cache.
    bool dormant_ = false;
    bool widened_ = false;  // the slow device's window is open
    // On two processors the one reader that works on what it reads takes
    // the window's last queued file, and the program lists the files at
    // its turn that the reader has not begun itself: those need no stat
    // and no copy of their listing.
    bool fromtail_ = false;
    int timed_ = 0;
    std::chrono::steady_clock::time_point last_{};
    std::chrono::steady_clock::duration spent_{};
    headcopy given_{};
};

// A stream over bytes read ahead, read as the file itself would be.
FILE *memopen(const headcopy &head);

// Opens a file at its turn into fp: a stream over its bytes when they were
// read ahead, else the file itself (jpegopen, with mode).  Returns 0; the
// errno when it cannot be opened; -1 for a file found in a folder that is
// no picture, which is passed over.
int openatturn(const operand &op, const headcopy *head, const char *mode, openfile &fp);

// Whether bytes read ahead are a JPEG's (its start of image and every
// segment through the start of scan), which the scanner may read in
// place; else they are a small file whole.
inline bool isjpeghead(const headcopy &head) {
    return head.size >= 2 && head.data[0] == 0xFF && head.data[1] == 0xD8;
}

// How many of the bytes a JPEG's marker walk through the start of scan
// takes from the start of b, or 0 when the n bytes do not show it; then
// `resume`, when not null, is where the walk's next marker lies, past the
// last whole segment (0 when the bytes are not a regular walk).
size_t jpegheadlength(const unsigned char *b, size_t n, size_t *resume = nullptr);
