// The four memory functions g++ may call on its own even in freestanding
// code (structure copies and clears). Work on our own segment only (DS = ES).
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* dst, const void* src, size_t n)
{
    void* d = dst;
    asm volatile("addr32 rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dst;
}

void* memmove(void* dst, const void* src, size_t n)
{
    if (dst <= src)
        return memcpy(dst, src, n);
    // Overlapping with the source below: copy from the end down.
    void* d = static_cast<uint8_t*>(dst) + n - 1;
    const void* s = static_cast<const uint8_t*>(src) + n - 1;
    asm volatile("std\n\t"
                 "addr32 rep movsb\n\t"
                 "cld"
                 : "+D"(d), "+S"(s), "+c"(n)
                 :
                 : "memory");
    return dst;
}

void* memset(void* dst, int value, size_t n)
{
    void* d = dst;
    asm volatile("addr32 rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
    return dst;
}

int memcmp(const void* a, const void* b, size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(a);
    const uint8_t* q = static_cast<const uint8_t*>(b);
    for (; n != 0; --n, ++p, ++q)
        if (*p != *q)
            return *p - *q;
    return 0;
}
}
