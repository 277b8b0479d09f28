// Short strings: counted text of a fixed maximum length, cut when stored. A
// new one holds nothing defined until cleared or assigned. A start value of
// 0 for the length would cost ZEPLOD.EXE about 30 bytes: the records that
// hold short texts would need code to be set up and to be reset.
#pragma once
#include <stdint.h>

template <uint8_t Max>
struct ShortText {
    uint8_t length;
    char text[Max];

    void clear() { length = 0; }
    // Appends one character; past the maximum it is dropped.
    void append(char c)
    {
        if (length < Max)
            text[length++] = c;
    }
    void append(const char* s)
    {
        while (*s)
            append(*s++);
    }
    // Appends the characters of another short text, cut as above.
    template <uint8_t N>
    void append(const ShortText<N>& t)
    {
        for (uint8_t i = 0; i < t.length; ++i)
            append(t.text[i]);
    }
    void assign(const char* s)
    {
        clear();
        append(s);
    }
    bool empty() const { return length == 0; }
};
