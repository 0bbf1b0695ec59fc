// The files a command line names.  Without -r each operand is one file, as
// given.  With -r an operand that is a folder stands for the files of its
// tree: the entries of each folder in byte order of their names, names that
// begin with a dot skipped, symbolic links to folders not followed (so no
// loop can form), symbolic links to files followed.  A file found in a
// folder is named by the operand and the entry names joined with "/", and
// is handled only when it is a picture.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct operand {
    std::string name;
    bool found = false;  // found in a folder: handled only when it is a picture
    int error = 0;       // a folder that could not be read: its errno
    const char *arg = nullptr;  // the command line's own text of an operand
};

class operands {
public:
    operands(char **argv, int argc, bool recurse);
    ~operands();
    operands(const operands &) = delete;
    operands &operator=(const operands &) = delete;

    // The next file, or folder that could not be read; false at the end.
    bool next(operand &out);
    // Whether the output treats the files as several: more than one
    // operand, or a folder walked.
    bool several() const { return several_; }
    bool empty() const { return argc_ == 0; }

private:
    struct folder;
    bool descend(const std::string &path, operand &out);

    char **argv_;
    int argc_;
    int at_ = 0;
    bool recurse_;
    bool several_;
    std::vector<std::unique_ptr<folder>> stack_;
};
