// The lines of a stage file's text, found in one sweep over it sixteen characters at a time.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace w4 {

// The lines of text, appended to lines as views into it: each up to its LF, without a CR
// at its end; a last line without an LF is a line too. At most max are taken.
// (The lines read_Lines gives.)
//   "a\r\nb\n\nc"  ->  "a", "b", "", "c"
void split_Stage_Lines(std::string_view text, size_t max, std::vector<std::string_view>& lines);

}  // namespace w4
