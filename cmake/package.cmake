# The distribution: the FreeDOS-style package zeplod.zip and what
# `cmake --install` puts in place for Unix users.
#
# Targets:
#   package_zip  ${CMAKE_BINARY_DIR}/zeplod.zip, in ALL:
#                  BIN/ZEPLOD.EXE             the packed program
#                  BIN/ZEPCAP.EXE             the capture program
#                  DOC/ZEPLOD/ZEPLOD.TXT      the user manual
#                  DOC/ZEPLOD/LICENSE.TXT     the licence
#                  APPINFO/ZEPLOD.LSM         the package description
#                the text files with CR LF line ends, every name 8.3.
# Install: bin/zeplod, share/man/man1/zeplod.1 and, in share/doc/zeplod, the
# documents the man page names: machine-image.md, report-json.md and its schema.
# The package's test is registered in tests/pack.
#
# The version is the project's, which the top CMakeLists.txt reads from
# src/core/identity.h; `zeplod --version`, the manual and the LSM file all
# take it from there.

include(GNUInstallDirs)
# The man page takes "Reading the report" from the text the manual takes it
# from, its backslashes and leading dots kept from troff.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/reading-the-report.txt)
file(READ ${CMAKE_SOURCE_DIR}/docs/reading-the-report.txt ZEPLOD_READING_THE_REPORT)
string(REPLACE "\\" "\\e" ZEPLOD_READING_THE_REPORT "${ZEPLOD_READING_THE_REPORT}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" ZEPLOD_READING_THE_REPORT "${ZEPLOD_READING_THE_REPORT}")
string(REGEX REPLACE "\n$" "" ZEPLOD_READING_THE_REPORT "${ZEPLOD_READING_THE_REPORT}")
# The page to read is build/zeplod.1 (man -l build/zeplod.1), made from
# the template docs/zeplod.1.in.
configure_file(${CMAKE_SOURCE_DIR}/docs/zeplod.1.in ${CMAKE_BINARY_DIR}/zeplod.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zeplod.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The man page sends its readers here for the image format and the facts.
install(FILES ${CMAKE_SOURCE_DIR}/docs/machine-image.md ${CMAKE_SOURCE_DIR}/docs/report-json.md
              ${CMAKE_SOURCE_DIR}/docs/report-json.schema.json
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zeplod)

if(NOT ZEPLOD_DOS)
  return()
endif()

# The day the package is made, or SOURCE_DATE_EPOCH's for a reproducible one.
string(TIMESTAMP ZEPLOD_ENTERED_DATE "%Y-%m-%d" UTC)
set(ZEPLOD_PACKAGE_TEXTS ${CMAKE_BINARY_DIR}/package-texts)
configure_file(${CMAKE_SOURCE_DIR}/docs/package/ZEPLOD.LSM.in ${ZEPLOD_PACKAGE_TEXTS}/ZEPLOD.LSM
  @ONLY NEWLINE_STYLE CRLF)
# The manual's figures are those of the built program: made after it.
add_custom_command(
  OUTPUT ${ZEPLOD_PACKAGE_TEXTS}/ZEPLOD.TXT
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/docs/package/ZEPLOD.TXT.in
          -DOUT=${ZEPLOD_PACKAGE_TEXTS}/ZEPLOD.TXT -DEXE=${ZEPLOD_EXE}
          -DREADING=${CMAKE_SOURCE_DIR}/docs/reading-the-report.txt -DPROJECT_VERSION=${PROJECT_VERSION}
          -P ${CMAKE_SOURCE_DIR}/cmake/manual.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/package/ZEPLOD.TXT.in ${CMAKE_SOURCE_DIR}/docs/reading-the-report.txt
          ${CMAKE_SOURCE_DIR}/cmake/manual.cmake ${CMAKE_SOURCE_DIR}/cmake/mz_header.cmake
          ${ZEPLOD_UNPACKED_EXE} ${ZEPLOD_UNPACK_STUB} mkpack
  COMMENT "Writing the manual ZEPLOD.TXT with the built program's figures"
  VERBATIM)
configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${ZEPLOD_PACKAGE_TEXTS}/LICENSE.TXT @ONLY NEWLINE_STYLE CRLF)

set(ZEPLOD_PACKAGE_ZIP ${CMAKE_BINARY_DIR}/zeplod.zip)
set(stage ${CMAKE_BINARY_DIR}/package-stage)
# ZEPLOD.EXE itself is no dependency here: it is the output of dos.cmake's
# rule, rewritten in place by the packing step. The zip follows the inputs of
# that step instead, and the target waits for zeplod_exe.
add_custom_command(
  OUTPUT ${ZEPLOD_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/BIN ${stage}/DOC/ZEPLOD ${stage}/APPINFO
  COMMAND ${CMAKE_COMMAND} -E copy ${ZEPLOD_EXE} ${stage}/BIN/ZEPLOD.EXE
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/ZEPCAP.EXE ${stage}/BIN/ZEPCAP.EXE
  COMMAND ${CMAKE_COMMAND} -E copy ${ZEPLOD_PACKAGE_TEXTS}/ZEPLOD.TXT ${ZEPLOD_PACKAGE_TEXTS}/LICENSE.TXT
          ${stage}/DOC/ZEPLOD
  COMMAND ${CMAKE_COMMAND} -E copy ${ZEPLOD_PACKAGE_TEXTS}/ZEPLOD.LSM ${stage}/APPINFO
  COMMAND ${CMAKE_COMMAND} -E rm -f ${ZEPLOD_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage}
          ${CMAKE_COMMAND} -E tar cf ${ZEPLOD_PACKAGE_ZIP} --format=zip APPINFO BIN DOC
  DEPENDS ${ZEPLOD_UNPACKED_EXE} ${ZEPLOD_UNPACK_STUB} mkpack ${CMAKE_BINARY_DIR}/ZEPCAP.EXE
          ${ZEPLOD_PACKAGE_TEXTS}/ZEPLOD.LSM ${ZEPLOD_PACKAGE_TEXTS}/ZEPLOD.TXT ${ZEPLOD_PACKAGE_TEXTS}/LICENSE.TXT
  COMMENT "Packing the FreeDOS package zeplod.zip"
  VERBATIM)
add_custom_target(package_zip ALL DEPENDS ${ZEPLOD_PACKAGE_ZIP})
add_dependencies(package_zip zeplod_exe zepcap_exe)
