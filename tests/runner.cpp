#include "runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char **environ;

namespace fx {

namespace {

// Reads errno, so call it directly after the failed call, before something else overwrites it.
void fail(const char *what) { throw std::runtime_error(std::string(what) + ": " + strerror(errno)); }

std::string nameof(const std::string &entry) { return entry.substr(0, entry.find('=')); }

bool localevar(const std::string &name) {
    return name == "LC_ALL" || name == "LC_CTYPE" || name == "LANG";
}

// The test process's environment with the extra entries applied.  Programs
// run in the C locale unless the extras name a locale variable; then the
// three locale variables are exactly those the extras set.
std::vector<std::string> mergedenv(const std::vector<std::string> &extra) {
    bool picklocale = false;
    for (const std::string &x : extra) picklocale |= localevar(nameof(x));
    std::vector<std::string> env;
    for (char **e = environ; *e; e++) {
        std::string entry(*e);
        std::string name = nameof(entry);
        // Inherited locale variables are dropped whether or not an extra names them, so the
        // tester's own LANG does not reach the program.
        bool replaced = localevar(name);
        for (const std::string &x : extra)
            if (nameof(x) == name) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    for (const std::string &x : extra)
        if (x.find('=') != std::string::npos) env.push_back(x);
    if (!picklocale) env.push_back("LC_ALL=C");
    return env;
}

}  // namespace

RunResult run(const std::string &program, const std::vector<std::string> &args,
              const std::string &input, const std::vector<std::string> &env) {
    return run(program, args, RunOptions{}, input, env);
}

RunResult run(const std::string &program, const std::vector<std::string> &args,
              const RunOptions &options, const std::string &input,
              const std::vector<std::string> &env) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) fail("pipe");
    int outfile = -1;
    if (!options.stdoutfile.empty()) {
        outfile = open(options.stdoutfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outfile < 0) fail("open");
    }

    std::vector<std::string> envs = mergedenv(env);
    std::vector<char *> argv, envp;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string &e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(outfile >= 0 ? outfile : out[1], 1);
        dup2(options.mergestderr ? 1 : err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], outfile})
            if (fd >= 0) close(fd);
        signal(SIGPIPE, options.ignoresigpipe ? SIG_IGN : SIG_DFL);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (outfile >= 0) close(outfile);
    signal(SIGPIPE, SIG_IGN);

    RunResult r{"", "", -1};
    size_t written = 0;
    int infd = in[1];
    if (input.empty()) {
        close(infd);
        infd = -1;
    }
    int outfd = out[0], errfd = err[0];
    while (outfd >= 0 || errfd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (infd >= 0) fds[n++] = {infd, POLLOUT, 0};
        if (outfd >= 0) fds[n++] = {outfd, POLLIN, 0};
        if (errfd >= 0) fds[n++] = {errfd, POLLIN, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            fail("poll");
        }
        for (int i = 0; i < n; i++) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == infd) {
                ssize_t w = write(infd, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                if (w < 0 || written == input.size()) {
                    close(infd);
                    infd = -1;
                }
                continue;
            }
            char buf[4096];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                (fds[i].fd == outfd ? r.out : r.err).append(buf, static_cast<size_t>(got));
                if (fds[i].fd == outfd && r.out.size() >= options.readlimit) {
                    close(outfd);
                    outfd = -1;
                }
            } else {
                close(fds[i].fd);
                (fds[i].fd == outfd ? outfd : errfd) = -1;
            }
        }
    }
    if (infd >= 0) close(infd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) fail("waitpid");
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "shottest.XXXXXX").string();
    // mkdtemp() writes the final name over the X's, so it needs the string's own buffer.
    if (!mkdtemp(tmpl.data())) fail("mkdtemp");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string &name, const Bytes &bytes) const {
    std::string p = path_ + "/" + name;
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + p);
    return p;
}

Bytes readfile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace fx
