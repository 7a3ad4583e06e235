// The output of a stage as gathered lines: the same bytes as Files::write_Line writes.
#pragma once

#include <cstring>
#include <memory>
#include <string_view>

#include "toolkit/File_IO.h"

namespace w4::stage {

// Lines with their CR LF, gathered here and handed to an output 256 KB at a time: the same
// bytes as write_Line writes, without the look-up of the file for every line. Whatever was
// gathered reaches the file also when the command stops while writing.
class LineWriter {
public:
    LineWriter(Files& files, int number) : files_(files), number_(number) {}
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;
    ~LineWriter() {
        if (used_ == 0) return;
        try {
            flush();
        } catch (...) {  // already stopping: the stop that is under way is the one reported
        }
    }

    void line(std::string_view s) {
        if (used_ + s.size() + 2 > kSize) flush();
        if (s.size() + 2 > kSize) {
            files_.write_Line(number_, s);
            return;
        }
        std::memcpy(buf_.get() + used_, s.data(), s.size());
        used_ += s.size();
        buf_[used_++] = '\r';
        buf_[used_++] = '\n';
    }
    void flush() {
        const size_t n = used_;
        used_ = 0;
        if (n) files_.write_Raw(number_, buf_.get(), n);
    }

private:
    static constexpr size_t kSize = 256 * 1024;
    Files& files_;
    int number_;
    std::unique_ptr<char[]> buf_ = std::make_unique_for_overwrite<char[]>(kSize);
    size_t used_ = 0;
};

}  // namespace w4::stage
