#include "toolio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "exif.h"

bool askyes() {
    int first = getchar();
    // Starting from first keeps an empty line from swallowing the next one.
    int c = first;
    while (c != '\n' && c != EOF) c = getchar();
    return first == 'y' || first == 'Y';
}

void writeat(FILE *fp, long pos, const unsigned char *bytes, size_t n) {
    long back = ftell(fp);
    if (back < 0 || fseek(fp, pos, SEEK_SET) != 0) exifdie(strerror(errno));
    if (n && fwrite(bytes, 1, n, fp) != n) exifdie(strerror(errno));
    // Buffered bytes may fail only here, after fwrite has reported success.
    if (fflush(fp) != 0) exifdie(strerror(errno));
    if (fseek(fp, back, SEEK_SET) != 0) exifdie(strerror(errno));
}

namespace {

// The folder part of a path ("." for a bare name).
std::string folderof(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The renamed file's folder entry reaches the disk too; a folder that
// cannot be flushed costs nothing but that.
void syncfolder(const std::string &folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

replacement::replacement(const char *path, const struct stat &st) : st_(st) {
    // The path of the file itself, every symbolic link resolved, so that
    // the temporary file lies in its folder and the rename replaces it.
    std::unique_ptr<char, decltype(&free)> real(realpath(path, nullptr), &free);
    if (!real) {
        fail();
        return;
    }
    target_ = real.get();
    struct stat now;
    if (stat(target_.c_str(), &now) != 0) {
        fail();
        return;
    }
    // The name must still lead to the file that was read.
    if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        errno = ENOENT;
        fail();
        return;
    }
    temp_ = folderof(target_) + "/.shotnote-XXXXXX";
    fd_ = mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        temp_.clear();
        fail();
    }
}

replacement::~replacement() {
    if (fd_ >= 0) close(fd_);
    if (!done_ && !temp_.empty()) unlink(temp_.c_str());
}

bool replacement::fail() {
    if (!error_) error_ = errno ? errno : EIO;
    return false;
}

bool replacement::write(const unsigned char *bytes, size_t n) {
    if (fd_ < 0 || error_) return fail();
    while (n > 0) {
        ssize_t w = ::write(fd_, bytes, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return fail();
        bytes += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool replacement::copy(int fd, uint64_t from, uint64_t to) {
    unsigned char buf[1 << 16];
    while (from < to) {
        const size_t want = to - from < sizeof buf ? static_cast<size_t>(to - from) : sizeof buf;
        ssize_t r = pread(fd, buf, want, static_cast<off_t>(from));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return fail();
        if (r == 0) {
            if (to == UINT64_MAX) return true;
            errno = EIO;  // the file grew shorter while it was read
            return fail();
        }
        if (!write(buf, static_cast<size_t>(r))) return false;
        from += static_cast<uint64_t>(r);
    }
    return true;
}

bool replacement::commit() {
    if (fd_ < 0 || error_) return fail();
    if (fsync(fd_) != 0) return fail();
    // Owner and group first: a change of owner may clear the mode's
    // set-user and set-group bits.  Only a privileged process may give the
    // file to another owner; for the others the file stays theirs.
    if (fchown(fd_, st_.st_uid, st_.st_gid) != 0 && errno != EPERM) return fail();
    if (fchmod(fd_, st_.st_mode & 07777) != 0) return fail();
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return fail();
    if (rename(temp_.c_str(), target_.c_str()) != 0) return fail();
    done_ = true;
    syncfolder(folderof(target_));
    return true;
}
