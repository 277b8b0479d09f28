// Compiled with the DOS flags by the test dos_headers_freestanding: the
// headers report code may use must be found.
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

static_assert(sizeof(std::size_t) == 4 && sizeof(uint16_t) == 2, "g++ -m16 sizes");
std::array<uint8_t, 2> pair_of_bytes;
