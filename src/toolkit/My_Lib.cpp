/*
 * Character-by-character mask comparison and substring search, both case-sensitive and without
 * state.
 */
#include "toolkit/My_Lib.h"

#include "toolkit/HexTools.h"

namespace w4 {

bool match_Mask(std::string_view text, std::string_view mask) {
    if (text.size() != mask.size()) return false;
    for (size_t i = 0; i < mask.size(); ++i) {
        char m = mask[i];
        if (m == '*') continue;
        if (m == '@') {
            if (not_Hex(text[i])) return false;
        } else if (text[i] != m) {
            return false;
        }
    }
    return true;
}

bool has_Str(std::string_view text, std::string_view find) {
    // An empty find is found at position 0 of any text, so this makes empty text give false even
    // then.
    if (text.empty()) return false;
    return text.find(find) != std::string_view::npos;
}

}  // namespace w4
