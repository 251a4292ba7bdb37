#pragma once

// Text files from other people's machines: UTF-8 (with or without a byte-order mark) or
// Latin-1, with CRLF, LF or CR line ends.

#include <string>
#include <string_view>
#include <vector>

namespace eqfit {

// The file as UTF-8: kept when it is valid UTF-8 (a leading byte-order mark dropped), else
// read as Latin-1.
std::string TextAsUtf8(std::string_view bytes);

// The lines of the file as UTF-8, each trimmed, with tabs and no-break spaces (U+00A0,
// U+202F) made plain spaces and runs of spaces kept as they are.
std::vector<std::string> SplitTextLines(std::string_view bytes);

}  // namespace eqfit
