#pragma once
// Texts to and from the device, and the file names sent to it, are 8-bit text in the
// Windows-1252 code page; the rest of the program holds UTF-16.

#include <string>
#include <string_view>

namespace lyr {

// Characters that have no Windows-1252 byte become '?'; a surrogate pair is one
// character and so becomes one '?'.
std::string ToAnsi(std::u16string_view text);

// Every byte maps to exactly one UTF-16 unit; the five bytes Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control codes of equal value,
// so any byte string survives FromAnsi followed by ToAnsi.
std::u16string FromAnsi(std::string_view bytes);

}  // namespace lyr
