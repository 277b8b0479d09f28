// Text from a machine image made safe for a terminal: an image can hold any
// bytes, and control codes written raw would act on the terminal (move the
// cursor, hide text, set the title, write the clipboard). Hosted code.
#pragma once
#include <cstddef>
#include <string>

// `text` with every control character escaped: C0 codes and DEL as \xNN,
// the C1 codes U+0080..U+009F as \u0080..\u009F, and bytes that are not
// UTF-8 as \xNN. Everything else, backslashes included, stays as it is.
std::string escape_controls(const std::string& text);

// Writes the DOS bytes as a DOS screen shows them, for a terminal that
// reads UTF-8: code page 437, the control bytes as their glyphs, except CR,
// LF, BS and BEL, which act as they do on the DOS console. Appends to `out`.
void cp437_to_utf8(const char* bytes, size_t count, std::string& out);
