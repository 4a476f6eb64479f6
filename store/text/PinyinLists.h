#pragma once

namespace pinyin {
// The 23 letter lists, in the order of "abcdefghjklmnopqrstwxyz" (generated).
extern const char* const kLetterLists[23];
} // namespace pinyin
