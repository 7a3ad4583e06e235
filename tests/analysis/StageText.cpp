// The lines of a stage file's text as the annotation reads them: the same lines the file
// access gives, whatever the ends, the lengths and the place of the LFs in the pieces.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "TestSupport.h"
#include "toolkit/File_IO.h"

namespace w4 {
namespace {

using namespace test;

// The lines read_Lines gives for text, and those split_Text_Lines gives (at most max).
std::vector<std::string> by_files(const std::string& text, size_t max) {
    RecordingHost host;
    write_file(host.program("in.txt"), text);
    Files files(host, host.folders().program);
    files.open_File("in.txt", 1, "input");
    return files.read_Lines(1, max);
}
std::vector<std::string> by_split(const std::string& text, size_t max) {
    std::vector<std::string_view> v{"entry 0"};
    split_Text_Lines(text, max, v);
    EXPECT_EQ(v.front(), "entry 0");  // appended after what stands
    return std::vector<std::string>(v.begin() + 1, v.end());
}

TEST(StageText, SameLinesAsTheFileAccess) {
    const std::vector<std::string> texts = {
        "", "\n", "\r\n", "\r", "a", "a\r\nb\nc\r\n\r\nlast", "a\r\r\nb\n\n", "\ra\r", "x\n\r\n\r",
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t);
        EXPECT_EQ(by_split(t, 1000), by_files(t, 1000));
    }
    // Lines of every length around the 64-character pieces, CR LF or LF ended, with or
    // without an end after the last.
    for (size_t len = 0; len <= 140; len += 3) {
        for (const char* end : {"\r\n", "\n"}) {
            std::string t;
            for (size_t k = 0; k < 5; ++k) t += std::string(len + k, static_cast<char>('a' + k)) + end;
            for (const std::string& u : {t, t + "tail", t.substr(0, t.size() - 1)}) {
                SCOPED_TRACE(std::to_string(len) + end);
                EXPECT_EQ(by_split(u, 1000), by_files(u, 1000));
            }
        }
    }
}

TEST(StageText, TakesAtMostMaxLines) {
    const std::string t = crlf({"1", "2", "3", "4"});
    for (size_t max : {0, 1, 3, 4, 5}) {
        SCOPED_TRACE(max);
        EXPECT_EQ(by_split(t, max), by_files(t, max));
    }
    std::string many;
    for (int k = 0; k < 200; ++k) many += std::to_string(k) + "\n";
    EXPECT_EQ(by_split(many, 150), by_files(many, 150));
    EXPECT_EQ(by_split(many, 150).back(), "149");
}

}  // namespace
}  // namespace w4
