// Text from a machine image made safe for a terminal: an image can hold any
// bytes, and control codes written raw would act on the terminal (move the
// cursor, hide text, set the title, write the clipboard). Hosted code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// `text` with every control character escaped: C0 codes and DEL as \xNN,
// the C1 codes U+0080..U+009F, the line and paragraph separators and the
// bidirectional controls as \uXXXX, and bytes that are not UTF-8 as \xNN.
// Everything else, backslashes included, stays as it is.
std::string escape_controls(const std::string& text);

// JSON text (as nlohmann writes it: valid UTF-8, C0 codes already escaped)
// for a terminal: DEL, the C1 codes, the separators and the bidirectional
// controls, which can stand only inside its strings, written as \uXXXX
// escapes there. The same document, safe to show.
std::string json_for_terminal(const std::string& text);

// `value` in upper-case hexadecimal, at least four digits ("0192"): the
// form of segments, offsets and words in every text of the hosted side.
std::string hex4(uint32_t value);

// Writes the DOS bytes as a DOS screen shows them, for a terminal that
// reads UTF-8: code page 437, the control bytes as their glyphs, except CR,
// LF, BS and BEL, which act as they do on the DOS console. Appends to `out`.
void cp437_to_utf8(const char* bytes, size_t count, std::string& out);
