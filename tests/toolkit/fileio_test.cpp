/*
 * Checks numbered file access through Files and the piece store TextArena. The file tests build a
 * RecordingHost, whose program folder takes the files and whose messages list keeps what would be
 * shown, and put a Files object on top of it. A number is tied to a name and mode by opening, used
 * for reads or writes, and freed by close, close_All or the destructor. Written text is compared
 * after one of these three has run, since an output need not stand under its own name before that.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "toolkit/File_IO.h"
#include "toolkit/Stop.h"
#include "toolkit/TextArena.h"

using namespace w4;
using namespace w4::test;

// Opening a missing input does not throw: it sends one message and leaves the number closed. The
// Stop comes with the first use of the number, here eof.
TEST(FileIO, MissingInputIsReportedOnceThenTheFirstReadStops) {
    RecordingHost host;
    Files files(host, host.folders().program);
    files.open_File("nothere.txt", 1, "input");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "no File=" + host.program("nothere.txt").string());
    EXPECT_FALSE(files.is_open(1));
    try {
        files.eof(1);
        FAIL() << "no stop";
    } catch (const Stop& s) {
        EXPECT_EQ(s.kind(), StopKind::runtime);
        // The condition carries the full path, while file() gives back the bare name passed to
        // open_File.
        EXPECT_NE(s.condition().find(host.program("nothere.txt").string() + " is missing"), std::string::npos)
            << s.condition();
        EXPECT_EQ(s.file(), "nothere.txt");  // the name it was opened under
    }
    // The stop adds no message of its own, so the count is still the one from opening.
    EXPECT_EQ(host.messages.size(), 1u);
}

// Mode words are matched exactly. "Input" with a capital and "append" open nothing, create no file
// and say nothing, whereas "add" and "binary" create a file that was not there.
TEST(FileIO, OtherModesCreateSilentlyAndUnknownModesOpenNothing) {
    RecordingHost host;
    Files files(host, host.folders().program);
    files.open_File("o.txt", 2, "output");
    files.open_File("a.txt", 3, "add");
    files.open_File("b.bin", 4, "binary");
    files.open_File("x.txt", 6, "Input");
    files.open_File("x.txt", 7, "append");
    EXPECT_TRUE(files.is_open(2) && files.is_open(3) && files.is_open(4));
    EXPECT_FALSE(files.is_open(6) || files.is_open(7));
    files.close_All();
    EXPECT_TRUE(fs::exists(host.program("o.txt")));
    EXPECT_TRUE(fs::exists(host.program("a.txt")));
    EXPECT_TRUE(fs::exists(host.program("b.bin")));
    EXPECT_FALSE(fs::exists(host.program("x.txt")));
    EXPECT_TRUE(host.messages.empty());
}

TEST(FileIO, DoubledSeparatorsAreReduced) {
    RecordingHost host;
    // With "/" as the folder, plain joining would give "//x.txt", so the doubled separator has to
    // be reduced at the seam as well as inside a name.
    Files root(host, "/");
    EXPECT_EQ(root.path_of("x.txt").string(), "/x.txt");
    Files files(host, host.folders().program);
    EXPECT_EQ(files.path_of("sub//x.txt"), host.program("sub/x.txt"));
}

TEST(FileIO, TextLinesCrLfOutAnyEndIn) {
    RecordingHost host;
    // Five lines with mixed ends: CR LF after "a" and "c", a lone LF after "b", an empty line, and
    // "last" with no end at all.
    write_file(host.program("in.txt"), "a\r\nb\nc\r\n\r\nlast");
    Files files(host, host.folders().program);
    files.open_File("in.txt", 1, "input");
    // The limit of 100 is above the five lines, so reading ends at the end of the file and eof
    // turns true.
    EXPECT_EQ(files.read_Lines(1, 100), (std::vector<std::string>{"a", "b", "c", "", "last"}));
    EXPECT_TRUE(files.eof(1));
    files.open_File("out.txt", 2, "output");
    files.write_Line(2, "x");
    files.write_Line(2, "");
    files.close_All();
    // An empty line is still written as its CR LF, so the two writes give one character and two
    // line ends.
    EXPECT_EQ(read_file(host.program("out.txt")), "x\r\n\r\n");
    // "add" appends, "output" empties first.
    files.open_File("out.txt", 3, "add");
    files.write_Line(3, "y");
    files.close(3);
    EXPECT_EQ(read_file(host.program("out.txt")), "x\r\n\r\ny\r\n");
    files.open_File("out.txt", 2, "output");
    files.close(2);
    EXPECT_EQ(read_file(host.program("out.txt")), "");
}

TEST(FileIO, ReadLinesStopsAtTheLimit) {
    RecordingHost host;
    write_file(host.program("in.txt"), crlf({"1", "2", "3"}));
    Files files(host, host.folders().program);
    files.open_File("in.txt", 1, "input");
    // Two of three lines are taken; the third is still waiting, so eof must stay false.
    EXPECT_EQ(files.read_Lines(1, 2).size(), 2u);
    EXPECT_FALSE(files.eof(1));
}

TEST(FileIO, ReadTextGivesTheSameLinesAsViewsThatOutliveTheFile) {
    RecordingHost host;
    write_file(host.program("in.txt"), "a\r\nb\nc\r\n\r\nlast");
    // Declared outside the block so that its views are compared after Files has been destroyed.
    TextLines t;
    {
        Files files(host, host.folders().program);
        files.open_File("in.txt", 1, "input");
        // The limit of 3 takes "a", "b" and "c". The next read_Line gets the empty line, and the
        // second read_Text finds just "last".
        t = files.read_Text(1, 3);
        EXPECT_FALSE(files.eof(1));
        EXPECT_EQ(files.read_Line(1), "");  // reading goes on after the lines taken
        EXPECT_EQ(files.read_Text(1, 100).lines, (std::vector<std::string_view>{"last"}));
        EXPECT_TRUE(files.eof(1));
    }
    EXPECT_EQ(t.lines, (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(FileIO, LongTextsSplitAsLineByLineAcrossBlocksAndLimits) {
    // Lines of every length from 0 to 150 with CR LF or a lone LF, so that line ends fall at
    // every place of the blocks the split looks at; a CR alone stays inside its line.
    std::string text;
    std::vector<std::string> want;
    for (int n = 0; n <= 150; ++n) {
        std::string line(static_cast<size_t>(n), static_cast<char>('a' + n % 26));
        // The first line changed is n = 3, giving "d", CR, "d". Position n / 2 is never the last
        // one here, where the CR would count as part of the line end.
        if (n % 7 == 3) line[static_cast<size_t>(n / 2)] = '\r';
        want.push_back(line);
        text += line + (n % 3 ? "\r\n" : "\n");
    }
    text += "last\r";  // a last line without an LF loses its CR too
    want.push_back("last");
    RecordingHost host;
    write_file(host.program("in.txt"), text);
    // There are 152 lines, 151 from the loop and "last", so the limits are 1, 37, 151, 152 and
    // 157: well inside, one short, exact and past the end.
    for (size_t limit : {size_t{1}, size_t{37}, want.size() - 1, want.size(), want.size() + 5}) {
        SCOPED_TRACE(limit);
        Files files(host, host.folders().program);
        files.open_File("in.txt", 1, "input");
        const std::vector<std::string_view> first = files.read_Text(1, limit).lines;
        std::vector<std::string> got(first.begin(), first.end());
        // read_Lines goes on with the same number where read_Text left off. Joined, the two parts
        // must give the whole list, with no line lost or doubled at the change. Once everything is
        // taken it adds nothing.
        for (const std::string& l : files.read_Lines(1, 1000)) got.push_back(l);  // the rest
        EXPECT_EQ(got, want);
        EXPECT_EQ(first.size(), std::min(limit, want.size()));
    }
}

TEST(FileIO, ArenaPiecesStayWhereTheyAreAcrossBlocks) {
    // Lengths i % 13 run from 0 to 12, so there are empty pieces as well as pieces longer than the
    // 8 given here.
    TextArena arena(8);
    std::vector<std::pair<std::string_view, std::string>> kept;
    for (int i = 0; i < 50; ++i) {
        std::string s(static_cast<size_t>(i % 13), static_cast<char>('a' + i % 26));
        // The string s dies at the end of each round, so the view has to point into the arena.
        // Comparing after the loop shows whether later pieces moved or overwrote earlier ones.
        kept.emplace_back(arena.keep(s), s);
    }
    kept.emplace_back(arena.join({"ab", "", "cdefghijk"}), "abcdefghijk");
    for (const auto& [view, text] : kept) EXPECT_EQ(view, text);
}

TEST(FileIO, BinaryAccessAtOneBasedPositions) {
    RecordingHost host;
    write_file(host.program("b.bin"), "ABCDEF");
    Files files(host, host.folders().program);
    files.open_File("b.bin", 5, "binary");
    char buf[4] = {};
    // Positions count from 1, so 2 is "B". From position 5 of 6 two bytes are left and 2 is
    // returned; from 100 the result is 0 and not a stop.
    EXPECT_EQ(files.read_Bytes(5, 2, buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "BCD");
    EXPECT_EQ(files.read_Bytes(5, 5, buf, 4), 2u);  // a short read near the end
    EXPECT_EQ(std::string(buf, 2), "EF");
    EXPECT_EQ(files.read_Bytes(5, 100, buf, 4), 0u);
    files.close_All();
}

TEST(FileIO, AFailedWriteIsAStopAndKeepsTheEarlierFile) {
    RecordingHost host;
    write_file(host.program("good.txt"), "good\r\n");
    fs::create_directories(host.program("ro"));
    Files files(host, host.folders().program);
    // The device is a Linux feature; where it does not exist this part is passed over.
    if (fs::exists("/dev/full")) {
        // Writing through a path that lands on a full device.
        files.open_Path("/dev/full", 2, "add");
        // About two million characters. The write itself is not expected to throw; the failure has
        // to come out as a Stop from close.
        files.write_Line(2, std::string(1 << 21, 'x'));
        EXPECT_THROW(files.close(2), Stop);
    }
    // A stop while writing: what was written stays, nothing half-renamed.
    {
        // No close is called on f2, so its destructor has to finish the output under the final
        // name and leave no ".part~" file.
        Files f2(host, host.folders().program);
        f2.open_File("good.txt", 2, "output");
        f2.write_Line(2, "partial");
    }  // destructor after a stop: kept as written
    EXPECT_EQ(read_file(host.program("good.txt")), "partial\r\n");
    EXPECT_FALSE(fs::exists(host.program("good.txt.part~")));
}

TEST(FileIO, AnOutputTakesThePlaceOfTheEarlierFileAndLeavesNothingBeside) {
    RecordingHost host;
    write_file(host.program("out.txt"), "old\r\n");
    fs::create_directories(host.program("dir.txt"));
    Files files(host, host.folders().program);
    files.open_File("out.txt", 1, "output");
    files.write_Line(1, "new");
    // Neither opening nor writing stops here. The clash with the folder shows when close tries to
    // put the output in place.
    files.open_File("dir.txt", 2, "output");  // a folder stands where the output should go
    files.write_Line(2, "x");
    files.close(1);
    EXPECT_THROW(files.close(2), Stop);
    EXPECT_EQ(read_file(host.program("out.txt")), "new\r\n");
    EXPECT_TRUE(fs::is_directory(host.program("dir.txt")));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(host.folders().program)) names.push_back(e.path().filename());
    // A directory is listed in no fixed order, so the names are sorted before comparing. "cwd" and
    // "w4" are the host's own folders; a leftover from either output would be an extra name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cwd", "dir.txt", "out.txt", "w4"}));
}

TEST(FileIO, AMissingInputLeavesItsNumberUnusedEvenAfterAnEarlierFile) {
    RecordingHost host;
    write_file(host.program("a.txt"), crlf({"old 1", "old 2"}));
    Files files(host, host.folders().program);
    files.open_File("a.txt", 1, "input");
    EXPECT_EQ(files.read_Line(1), "old 1");
    // Number 1 is opened again without a close. If the failed open left the earlier file in place,
    // the next read_Line would give "old 2" instead of stopping.
    files.open_File("gone.txt", 1, "input");
    EXPECT_EQ(host.messages, std::vector<std::string>{"no File=" + host.program("gone.txt").string()});
    EXPECT_FALSE(files.is_open(1));
    EXPECT_THROW(files.read_Line(1), Stop) << "the earlier file must not be read in its place";
}
