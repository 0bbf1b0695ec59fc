// Drops the named files from the page cache, as far as the kernel lets an
// unprivileged process, and says how many of their pages stay cached:
//   evict file ...
// prints "files pages resident" (resident counts pages still cached after
// the drop, checked with mincore).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
    const long page = sysconf(_SC_PAGESIZE);
    unsigned long files = 0, pages = 0, resident = 0;
    std::vector<unsigned char> vec;
    for (int i = 1; i < argc; i++) {
        const int fd = open(argv[i], O_RDONLY);
        if (fd < 0) continue;
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            fdatasync(fd);
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            void *map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
            if (map != MAP_FAILED) {
                const size_t n = (static_cast<size_t>(st.st_size) + page - 1) / page;
                vec.resize(n);
                if (mincore(map, static_cast<size_t>(st.st_size), vec.data()) == 0)
                    for (unsigned char v : vec) resident += v & 1;
                pages += n;
                munmap(map, static_cast<size_t>(st.st_size));
            }
            files++;
        }
        close(fd);
    }
    printf("%lu %lu %lu\n", files, pages, resident);
    return 0;
}
