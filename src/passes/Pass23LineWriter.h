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
        const size_t n = s.size();
        if (used_ + n + 2 > kSize) flush();
        if (n + 2 > kSize) {
            files_.write_Line(number_, s);
            return;
        }
        char* w = buf_.get() + used_;
        copy_Short(w, s.data(), n);
        w[n] = '\r';
        w[n + 1] = '\n';
        used_ += n + 2;
    }
    void flush() {
        const size_t n = used_;
        used_ = 0;
        if (n) files_.write_Raw(number_, buf_.get(), n);
    }

private:
    // n characters from src to dst; a line of at most 32 characters in two moves that may
    // overlap, without a call.
    static void copy_Short(char* dst, const char* src, size_t n) {
        if (n >= 16 && n <= 32) {
            char a[16], b[16];
            std::memcpy(a, src, 16);
            std::memcpy(b, src + n - 16, 16);
            std::memcpy(dst, a, 16);
            std::memcpy(dst + n - 16, b, 16);
        } else if (n >= 8 && n < 16) {
            char a[8], b[8];
            std::memcpy(a, src, 8);
            std::memcpy(b, src + n - 8, 8);
            std::memcpy(dst, a, 8);
            std::memcpy(dst + n - 8, b, 8);
        } else if (n) {
            std::memcpy(dst, src, n);
        }
    }

    static constexpr size_t kSize = 256 * 1024;
    Files& files_;
    int number_;
    std::unique_ptr<char[]> buf_ = std::make_unique_for_overwrite<char[]>(kSize);
    size_t used_ = 0;
};

}  // namespace w4::stage
