// libFuzzer target: the fuzzer's bytes as two report documents (A, a NUL
// byte, B; without a NUL the same document twice), read as zeplod diff
// reads them and compared. A document is compared or refused with a
// DocumentError of one line; anything else escapes and counts as a crash.
// The comparison's text never carries a raw ESC or C1 code of theirs, and a
// document compared with itself shows no difference.
#include <cstdio>
#include <cstdlib>
#include <string>
#include "host/text/json_text.h"
#include "host/views/diff.h"

namespace {

[[noreturn]] void fault(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "diff fuzzer: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t nul = bytes.find('\0');
    const std::string text_a = bytes.substr(0, nul);
    const std::string text_b = nul == std::string::npos ? text_a : bytes.substr(nul + 1);
    nlohmann::ordered_json a, b;
    try {
        a = parse_json_text(text_a, 64);
        b = parse_json_text(text_b, 64);
    } catch (const JsonTextError&) {
        return 0;
    }
    try {
        const nlohmann::ordered_json d = diff_facts(a, b);
        const std::string text = diff_text(d);
        if (text.find('\x1B') != std::string::npos || text.find("\xC2\x9B") != std::string::npos)
            fault("a control code in the text", text);
        diff_differs(d);
        if (diff_differs(diff_facts(a, a)))
            fault("a document differs from itself", text_a);
    } catch (const DocumentError& e) {
        if (std::string(e.what()).find('\n') != std::string::npos)
            fault("a message of more than one line", e.what());
    }
    return 0;
}
