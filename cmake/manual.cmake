# Makes the manual ZEPLOD.TXT from docs/package/ZEPLOD.TXT.in once the
# packed ZEPLOD.EXE is built: its figures (the program's size, the memory it
# asks DOS for) are the built program's, and "Reading the report" is
# docs/reading-the-report.txt, the one text the man page shows too.
#
# cmake -DIN=ZEPLOD.TXT.in -DOUT=ZEPLOD.TXT -DEXE=ZEPLOD.EXE -DREADING=reading-the-report.txt
#       -DPROJECT_VERSION=X.Y -P manual.cmake
include(${CMAKE_CURRENT_LIST_DIR}/mz_header.cmake)

file(SIZE ${EXE} exe_bytes)
zeplod_mz_load_bytes(${EXE} load_bytes)
math(EXPR ZEPLOD_EXE_KB "(${exe_bytes} + 1023) / 1024")
math(EXPR ZEPLOD_LOAD_KB "(${load_bytes} + 1023) / 1024")
file(READ ${READING} ZEPLOD_READING_THE_REPORT)
string(REGEX REPLACE "\n$" "" ZEPLOD_READING_THE_REPORT "${ZEPLOD_READING_THE_REPORT}")
# NEWLINE_STYLE ends the template's lines only, not the text put into them.
string(REPLACE "\n" "\r\n" ZEPLOD_READING_THE_REPORT "${ZEPLOD_READING_THE_REPORT}")
configure_file(${IN} ${OUT} @ONLY NEWLINE_STYLE CRLF)
