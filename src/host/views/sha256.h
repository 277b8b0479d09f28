// SHA-256 of a text, written in base64: what a Content-Security-Policy
// names an inline script or style by. Hosted code.
#pragma once
#include <string>

// The digest of `bytes` as base64 (44 characters, with its padding).
std::string sha256_base64(const std::string& bytes);
