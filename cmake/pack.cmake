# The shipped ZEPLOD.EXE is packed: after dos.cmake has linked and wrapped
# ${CMAKE_BINARY_DIR}/ZEPLOD.EXE, the build keeps that file as
# ${CMAKE_BINARY_DIR}/unpacked/ZEPLOD.EXE and replaces ZEPLOD.EXE with the form
# tools/mkpack makes: the image LZ77-coded behind the 8086 unpacker of
# src/dos/pack. Both forms run the same report and pass the same
# DOSBox tests; the build fails when the packed EXE outgrows its budget or
# either form asks DOS for more memory than the limit below.
#
# Targets:
#   mkpack               the packer (host)
#   zeplod_unpack_stub   ${CMAKE_BINARY_DIR}/unpack_stub.bin, the unpacker
#   zeplod_exe           (of dos.cmake) packs ZEPLOD.EXE after building it
#
# Run as a script (cmake -DZEPLOD_PACK_... -P pack.cmake) it does the packing
# and the checks: see the end of this file. The tests of both forms are
# registered in tests/pack.

# What ZEPLOD.EXE may weigh, packed, and the most free conventional memory
# either form may need to load: image + minimum allocation + the 256-byte PSP,
# as its MZ header asks of DOS.
# At most 11,500 bytes packed. The memory limit is the header's figure;
# DOSBox rounds the file up to whole 512-byte pages (up to 511 bytes more)
# and a 128-byte environment takes 144, so a program within it runs with
# 21,500 bytes free (bisected in DOSBox by scripts/bench.sh). Past 11,264
# bytes the file takes a 23rd page.
set(ZEPLOD_EXE_BUDGET_BYTES 11500)
set(ZEPLOD_LOAD_MEMORY_LIMIT_BYTES 20844)

include(${CMAKE_CURRENT_LIST_DIR}/mz_header.cmake)

if(CMAKE_SCRIPT_MODE_FILE)
  # -DZEPLOD_PACK_EXE=... -DZEPLOD_PACK_UNPACKED=... -DZEPLOD_PACK_TOOL=...
  # -DZEPLOD_PACK_STUB=...: pack EXE in place, keeping the unpacked form.
  # EXE is freshly linked (unpacked) when the build has just made it, or still
  # the packed form of an earlier build, to be made again only when the
  # packer or the unpacker changed since.
  set(exe ${ZEPLOD_PACK_EXE})
  set(unpacked ${ZEPLOD_PACK_UNPACKED})
  file(READ ${exe} magic OFFSET 46 LIMIT 2 HEX)   # header + 0Eh: "ZP" in a packed file
  if(NOT magic STREQUAL "5a50")
    get_filename_component(dir ${unpacked} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(COPY_FILE ${exe} ${unpacked})
    set(repack TRUE)
  elseif(NOT EXISTS ${unpacked})
    file(REMOVE ${exe})
    message(FATAL_ERROR "${unpacked} is missing: ZEPLOD.EXE was removed, build again")
  elseif("${ZEPLOD_PACK_TOOL}" IS_NEWER_THAN "${exe}" OR "${ZEPLOD_PACK_STUB}" IS_NEWER_THAN "${exe}"
         OR "${unpacked}" IS_NEWER_THAN "${exe}")
    set(repack TRUE)
  endif()
  if(repack)
    execute_process(COMMAND ${ZEPLOD_PACK_TOOL} ${ZEPLOD_PACK_STUB} ${unpacked} ${exe} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      file(REMOVE ${exe})
      message(FATAL_ERROR "packing ZEPLOD.EXE failed")
    endif()
  endif()

  file(SIZE ${exe} packed_bytes)
  if(packed_bytes GREATER ZEPLOD_EXE_BUDGET_BYTES)
    file(REMOVE ${exe})
    message(FATAL_ERROR "ZEPLOD.EXE has grown to ${packed_bytes} bytes, past its budget of "
      "${ZEPLOD_EXE_BUDGET_BYTES} (cmake/pack.cmake): find the bytes (scripts/size-report.sh) or raise the budget")
  endif()
  foreach(form ${exe} ${unpacked})
    zeplod_mz_load_bytes(${form} load)
    if(load GREATER ZEPLOD_LOAD_MEMORY_LIMIT_BYTES)
      file(REMOVE ${exe})
      message(FATAL_ERROR "${form} needs ${load} bytes of free memory to load, "
        "more than ${ZEPLOD_LOAD_MEMORY_LIMIT_BYTES} (cmake/pack.cmake)")
    endif()
  endforeach()
  return()
endif()

set(ZEPLOD_UNPACKED_EXE ${CMAKE_BINARY_DIR}/unpacked/ZEPLOD.EXE)
set(ZEPLOD_UNPACK_STUB ${CMAKE_BINARY_DIR}/unpack_stub.bin)

add_executable(mkpack ${CMAKE_SOURCE_DIR}/tools/mkpack.cpp)
target_compile_options(mkpack PRIVATE ${ZEPLOD_WARNINGS} -O2)

# The unpacker as a flat binary: its one section, assembled for 16-bit code.
add_custom_command(
  OUTPUT ${ZEPLOD_UNPACK_STUB}
  COMMAND ${CMAKE_ASM_COMPILER} -m16 -c ${ZEPLOD_UNPACKER_SOURCE} -o ${CMAKE_BINARY_DIR}/unpack_stub.o
  COMMAND ${CMAKE_OBJCOPY} -O binary -j .text.unpack_stub ${CMAKE_BINARY_DIR}/unpack_stub.o ${ZEPLOD_UNPACK_STUB}
  DEPENDS ${ZEPLOD_UNPACKER_SOURCE}
  COMMENT "Assembling the unpacker of ZEPLOD.EXE"
  VERBATIM)
add_custom_target(zeplod_unpack_stub DEPENDS ${ZEPLOD_UNPACK_STUB})

add_dependencies(zeplod_exe mkpack zeplod_unpack_stub)
add_custom_command(TARGET zeplod_exe POST_BUILD
  COMMAND ${CMAKE_COMMAND}
          -DZEPLOD_PACK_EXE=${ZEPLOD_EXE} -DZEPLOD_PACK_UNPACKED=${ZEPLOD_UNPACKED_EXE}
          -DZEPLOD_PACK_TOOL=$<TARGET_FILE:mkpack> -DZEPLOD_PACK_STUB=${ZEPLOD_UNPACK_STUB}
          -P ${CMAKE_CURRENT_LIST_FILE}
  BYPRODUCTS ${ZEPLOD_UNPACKED_EXE}
  VERBATIM)

if(ZEPLOD_TESTS)
  # TICKS.COM, the clock of scripts/bench.sh: times one run of a program
  # inside the guest by the timer chip.
  set(ZEPLOD_TICKS_COM ${CMAKE_BINARY_DIR}/TICKS.COM)
  zeplod_com_program(zeplod_ticks_com ${ZEPLOD_TICKS_COM} ${CMAKE_SOURCE_DIR}/tools/ticks.S)
  add_test(NAME dosbox_ticks
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/pack/check_ticks.sh ${CMAKE_SOURCE_DIR}/scripts/dosbox-run.sh ${ZEPLOD_TICKS_COM} ${ZEPLOD_EXE})
  set_tests_properties(dosbox_ticks PROPERTIES LABELS dosbox TIMEOUT 120
    ENVIRONMENT ZEPLOD_DOSBOX_PRELOAD=$<TARGET_FILE:zeplod_dosbox_nologo>)
endif()
