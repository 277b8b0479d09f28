// Compiled with the DOS flags by the test dos_headers_hosted_rejected, which
// expects the compile to fail: report code must not reach the hosted library.
#include <cstring>

int length = static_cast<int>(std::strlen("x"));
