// The check of one folder of the format corpus, shared by the container
// tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chunks.h"
#include "runner.h"

namespace fx {

// Runs the shotinfo at program on every file of that folder of the format
// corpus: a file whose row has a byte order reads, status 0, with its
// row's Make and Model and no message but the parser's own; any other
// fails, status 1, with exactly the messages broken.  False when the
// corpus is absent.
inline bool expectformatfolderreads(const std::string &program, const std::string &dir,
                                    const std::string &folder, const std::string &broken) {
    const std::vector<FormatFile> files = formatfiles(dir, folder);
    for (const FormatFile &file : files) {
        SCOPED_TRACE(file.path);
        const RunResult r = run(program, {dir + "/" + file.path});
        if (file.byteorder == "-") {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, broken);
            continue;
        }
        EXPECT_EQ(r.status, 0);
        for (const std::string &m : messages(r.err, program)) EXPECT_TRUE(parserwarning(m)) << m;
        if (!file.make.empty()) {
            EXPECT_NE(r.out.find("Equipment Make: " + file.make + "\n"), std::string::npos);
        }
        if (!file.model.empty()) {
            EXPECT_NE(r.out.find("Camera Model: " + file.model + "\n"), std::string::npos);
        }
    }
    return !files.empty();
}

}  // namespace fx
