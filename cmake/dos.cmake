# ZEPLOD.EXE and ZEPCAP.EXE: the report sources and src/dos compiled
# by g++ into tiny-model 16-bit DOS programs, wrapped in MZ headers by
# tools/mkexe. ZEPCAP.EXE is the same report on the recording platform layer
# of src/dos/capture, which saves the machine as it runs.
#
# Targets:
#   zeplod_dos_report  every report source compiled with the DOS flags and
#                      only the freestanding headers (a hosted header fails)
#   zeplod_dos_elf     ZEPLOD.EXE linked (ELF, code at offset 100h)
#   zeplod_exe         ${CMAKE_BINARY_DIR}/ZEPLOD.EXE, in ALL
#   zepcap_dos_elf     ZEPCAP.EXE linked
#   zepcap_exe         ${CMAKE_BINARY_DIR}/ZEPCAP.EXE, in ALL
#   zepcap_small_exe   ZEPCAPSM.EXE, with a tiny record of calls (for the tests)
#
# Uses the source lists of cmake/sources.cmake and ZEPLOD_WARNINGS of the
# including file.
#
# Run as a script (cmake -DZEPLOD_EXE_FILES=a;b -P dos.cmake) it prints the
# sizes of the EXEs, which every build does last; with -DZEPLOD_CHECK_ELF=...
# -DZEPLOD_OBJDUMP=... it checks a linked program's calls (below).

if(CMAKE_SCRIPT_MODE_FILE AND ZEPLOD_CHECK_ELF)
  # The code is 16-bit, its calls near 16-bit ones: a 2-byte return address
  # where g++ counts 4 for a 32-bit one. That holds while no function reads
  # an argument from the stack, so the build passes three in registers
  # (-mregparm=3) and makes each function pop its own stack arguments
  # (-mrtd): a RET n is a function with more, whose arguments would be read
  # 2 bytes off. A 32-bit CALL or RET, or a LEAVE the assembler made 16-bit
  # (the epilogue of a frame pointer or a realigned stack), breaks the same
  # count. The link fails on any of them, naming the function.
  execute_process(COMMAND ${ZEPLOD_OBJDUMP} -d -mi8086 -C ${ZEPLOD_CHECK_ELF}
    OUTPUT_FILE ${ZEPLOD_CHECK_ELF}.dis RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${ZEPLOD_CHECK_ELF}")
  endif()
  file(STRINGS ${ZEPLOD_CHECK_ELF}.dis lines
    REGEX "^[0-9a-f]+ <|:\t((67 )?66 (67 )?(e8|ff [159d][0-7]|c[23])|c[29a])( [0-9a-f][0-9a-f])* *\t")
  set(function "")
  set(bad "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ <(.*)>:$")
      set(function ${CMAKE_MATCH_1})
    else()
      string(REGEX REPLACE "^ *[0-9a-f]+:\t[0-9a-f ]+\t" "" insn "${line}")
      string(APPEND bad "\n  ${function}: ${insn}")
    endif()
  endforeach()
  file(REMOVE ${ZEPLOD_CHECK_ELF}.dis)
  if(bad)
    message(FATAL_ERROR "${ZEPLOD_CHECK_ELF}: calls that break the 16-bit return address:${bad}\n"
      "(give the function at most three arguments, counting a returned record's address)")
  endif()
  return()
endif()

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(exe IN LISTS ZEPLOD_EXE_FILES)
    file(SIZE ${exe} bytes)
    get_filename_component(name ${exe} NAME)
    message("${name}: ${bytes} bytes (${exe})")
  endforeach()
  return()
endif()

get_filename_component(ZEPLOD_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(ZEPLOD_DOS_DIR ${ZEPLOD_ROOT}/src/dos)

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "ZEPLOD.EXE is built with g++; configure with g++ or with -DZEPLOD_DOS=OFF")
endif()
enable_language(ASM)

# 80386 code as -m32 makes it, assembled as 16-bit code (code16.h, forced
# into every file): near calls of 3 bytes, arguments in registers, no frame
# pointer (whose LEAVE would be a 16-bit one); the link checks the calls.
set(ZEPLOD_DOS_ARCH_FLAGS -m32 -mregparm=3 -mrtd -fomit-frame-pointer -march=i386 -mgeneral-regs-only
  -mpreferred-stack-boundary=2 -include ${ZEPLOD_DOS_DIR}/code16.h)
set(ZEPLOD_DOS_CXX_FLAGS
  ${ZEPLOD_DOS_ARCH_FLAGS}
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-pic -fno-pie -fno-stack-protector -fcf-protection=none
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -ffunction-sections -fdata-sections -Os -flto -flto-partition=one
  # Data aligned as the types ask, not to 32 bytes for every array of 32 or
  # more, which left gaps of up to 31 bytes in the texts and the BSS.
  -malign-data=abi
  # Passes that grow this program's code for speed it does not need
  # (measured: about 450 bytes of the packed EXE).
  -fira-algorithm=priority -fno-move-loop-invariants -fno-tree-dominator-opts
  -fno-tree-sink -fno-code-hoisting -fno-tree-loop-ivcanon -fno-tree-fre -fno-tree-pre
  -fno-caller-saves -fno-tree-loop-im -finline-limit=10 -fno-shrink-wrap -fno-if-conversion
  # A 16-bit value moved as 16 bits: g++ otherwise loads a constant into a
  # 16-bit register as 32 bits, which this code pays with a prefix and two
  # more bytes (measured: 128 bytes of the image).
  -mtune-ctrl=partial_reg_stall
  # A switch as compares: its table of 4-byte addresses cost more (72 bytes).
  -fno-jump-tables)

# The headers DOS sources see: the compiler's own include folder and nothing
# else (-nostdinc). It has <stdint.h> and <stddef.h>, which need no C library
# under -ffreestanding; every C or C++ library header is missing, so a hosted
# header slipping in fails the build.
execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
  OUTPUT_VARIABLE ZEPLOD_DOS_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EXISTS ${ZEPLOD_DOS_INCLUDE}/stdint.h)
  message(FATAL_ERROR "the compiler's own <stdint.h> is not in ${ZEPLOD_DOS_INCLUDE}")
endif()

set(ZEPLOD_DOS_COMPILE_OPTIONS
  "$<$<COMPILE_LANGUAGE:CXX>:${ZEPLOD_DOS_CXX_FLAGS};${ZEPLOD_WARNINGS};-nostdinc;-isystem;${ZEPLOD_DOS_INCLUDE}>"
  "$<$<COMPILE_LANGUAGE:ASM>:-m16>")

# Every report source with the DOS flags: the same objects go into both EXEs.
add_library(zeplod_dos_report OBJECT ${ZEPLOD_REPORT_SOURCES})
# Start-up, thunks, memory reads and the compiler's memory functions: shared.
add_library(zeplod_dos_base OBJECT ${ZEPLOD_DOS_BASE_SOURCES})
# The memory functions stay out of link-time optimisation: the compiler may
# emit calls to them after it has optimised everything else.
set_source_files_properties(${ZEPLOD_DOS_DIR}/runtime_dos.cpp PROPERTIES COMPILE_OPTIONS -fno-lto)
# The help screen stays out of it too, so that its texts keep a section of
# their own, over which the EMS handle table is laid (zeplod.ld).
set_source_files_properties(${ZEPLOD_ROOT}/src/app/switches.cpp PROPERTIES COMPILE_OPTIONS -fno-lto)
# The plain calls of ZEPLOD.EXE.
add_library(zeplod_dos_platform OBJECT ${ZEPLOD_DOS_SOURCES})
# The recording layer of ZEPCAP.EXE.
add_library(zepcap_dos_platform OBJECT ${ZEPCAP_DOS_SOURCES})
set(ZEPLOD_DOS_LIBS zeplod_dos_report zeplod_dos_base zeplod_dos_platform zepcap_dos_platform)
if(ZEPLOD_TESTS)
  # For the tests: the same with a record of calls too small for any run.
  add_library(zepcap_small_dos_platform OBJECT ${ZEPCAP_DOS_SOURCES})
  target_compile_definitions(zepcap_small_dos_platform PRIVATE ZEPCAP_LOG_MAX_BYTES=256)
  list(APPEND ZEPLOD_DOS_LIBS zepcap_small_dos_platform)
endif()
foreach(lib IN LISTS ZEPLOD_DOS_LIBS)
  target_include_directories(${lib} PRIVATE ${ZEPLOD_ROOT}/src)
  target_compile_options(${lib} PRIVATE ${ZEPLOD_DOS_COMPILE_OPTIONS})
  target_compile_definitions(${lib} PRIVATE ZEPLOD_VERSION="${PROJECT_VERSION}")
  set_target_properties(${lib} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
endforeach()

# The ld of binutils 2.39 and later warns about the one read-write-execute
# segment that a tiny-model program is.
set(ZEPLOD_DOS_RWX_FLAG)
execute_process(COMMAND ${CMAKE_LINKER} --help OUTPUT_VARIABLE ld_help ERROR_QUIET)
if(ld_help MATCHES "no-warn-rwx-segments")
  set(ZEPLOD_DOS_RWX_FLAG -Wl,--no-warn-rwx-segments)
endif()

# zeplod_com_program(TARGET OUTPUT SOURCE): the .COM program OUTPUT (code
# at 100h, no header) assembled from SOURCE, 16-bit code for the GNU
# assembler with the entry point "start"; the target TARGET, in ALL, makes
# it. Every small DOS helper of the tests and the scripts is built here.
function(zeplod_com_program target output source)
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(name ${output} NAME)
  get_filename_component(dir ${output} DIRECTORY)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}.o)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_ASM_COMPILER} -m16 -c ${source} -o ${object}
    COMMAND ${CMAKE_LINKER} -m elf_i386 -Ttext=0x100 -e start --oformat=binary -o ${output} ${object}
    DEPENDS ${source}
    COMMENT "Assembling ${name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# QUIT.COM, the last command of every QEMU run (scripts/qemu-run.sh).
zeplod_com_program(zeplod_quit_com ${CMAKE_BINARY_DIR}/QUIT.COM ${ZEPLOD_ROOT}/tools/quit.S)

add_executable(mkexe ${ZEPLOD_ROOT}/tools/mkexe.cpp)
target_compile_options(mkexe PRIVATE ${ZEPLOD_WARNINGS})

# zeplod_dos_program(NAME EXE platform-library [link options...]): links the
# report, the shared base and the platform library into NAME.elf and wraps it
# as EXE. A caller that sets ZEPLOD_DOS_PROGRAM_BASE links that base instead
# (the tests' builds with a fault planted in it).
function(zeplod_dos_program name exe platform)
  set(base zeplod_dos_base)
  if(ZEPLOD_DOS_PROGRAM_BASE)
    set(base ${ZEPLOD_DOS_PROGRAM_BASE})
  endif()
  add_executable(${name}_dos_elf
    $<TARGET_OBJECTS:${base}> $<TARGET_OBJECTS:${platform}> $<TARGET_OBJECTS:zeplod_dos_report>)
  set_target_properties(${name}_dos_elf PROPERTIES
    LINKER_LANGUAGE CXX OUTPUT_NAME ${name}_dos.elf SUFFIX "" POSITION_INDEPENDENT_CODE OFF
    LINK_DEPENDS ${ZEPLOD_DOS_DIR}/zeplod.ld)
  target_link_options(${name}_dos_elf PRIVATE
    ${ZEPLOD_DOS_CXX_FLAGS} -nostdlib -static -no-pie
    -Wl,-T,${ZEPLOD_DOS_DIR}/zeplod.ld -Wl,--gc-sections -Wl,--orphan-handling=error -Wl,--build-id=none
    -Wl,-Map,${CMAKE_BINARY_DIR}/${name}_dos.map ${ZEPLOD_DOS_RWX_FLAG} ${ARGN})
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${exe}
    COMMAND ${CMAKE_COMMAND} -DZEPLOD_CHECK_ELF=$<TARGET_FILE:${name}_dos_elf> -DZEPLOD_OBJDUMP=${CMAKE_OBJDUMP}
            -P ${ZEPLOD_ROOT}/cmake/dos.cmake
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}_dos_elf> ${CMAKE_BINARY_DIR}/${name}_dos.bin
    COMMAND $<TARGET_FILE:mkexe> ${CMAKE_BINARY_DIR}/${name}_dos.bin ${CMAKE_BINARY_DIR}/${exe}
    DEPENDS ${name}_dos_elf mkexe
    COMMENT "Wrapping ${exe} in its MZ header"
    VERBATIM)
  add_custom_target(${name}_exe ALL DEPENDS ${CMAKE_BINARY_DIR}/${exe})
endfunction()

zeplod_dos_program(zeplod ZEPLOD.EXE zeplod_dos_platform)
# ZEPCAP.EXE writes its files from deeper calls than the report makes: it
# keeps a stack of 4 KB.
zeplod_dos_program(zepcap ZEPCAP.EXE zepcap_dos_platform -Wl,--defsym,zeplod_stack_bytes=4096)
if(ZEPLOD_TESTS)
  zeplod_dos_program(zepcap_small ZEPCAPSM.EXE zepcap_small_dos_platform -Wl,--defsym,zeplod_stack_bytes=4096)
  # ZEPLOD.EXE with all of its stack (1120 bytes) but the top 256 a guard, which
  # every run overwrites: the guard's check must see it.
  zeplod_dos_program(zepguard ZEPGUARD.EXE zeplod_dos_platform -Wl,--defsym,zeplod_stack_guard_words=432)
endif()
set(ZEPLOD_EXE ${CMAKE_BINARY_DIR}/ZEPLOD.EXE)
set(ZEPCAP_EXE ${CMAKE_BINARY_DIR}/ZEPCAP.EXE)

add_custom_target(zeplod_exe_size ALL
  COMMAND ${CMAKE_COMMAND} "-DZEPLOD_EXE_FILES=${ZEPLOD_EXE}$<SEMICOLON>${ZEPCAP_EXE}" -P ${CMAKE_CURRENT_LIST_FILE}
  VERBATIM)
add_dependencies(zeplod_exe_size zeplod_exe zepcap_exe zeplod)
if(ZEPLOD_TESTS)
  add_dependencies(zeplod_exe_size zeplod_tests)
endif()
