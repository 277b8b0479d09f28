# Every source file of src/ and the binaries it goes into, written out (the
# top CMakeLists.txt, cmake/dos.cmake and fuzz/CMakeLists.txt take their lists
# from here). Configuring fails when a file under src/ is in no list, so a new
# one cannot be left out of the build unnoticed.

get_filename_component(ZEPLOD_SRC ${CMAKE_CURRENT_LIST_DIR}/../src ABSOLUTE)

# The report: freestanding code, the same in every program.
set(ZEPLOD_REPORT_SOURCES
  ${ZEPLOD_SRC}/app/programs.cpp
  ${ZEPLOD_SRC}/app/report.cpp
  ${ZEPLOD_SRC}/app/summary.cpp
  ${ZEPLOD_SRC}/app/summary_lines.cpp
  ${ZEPLOD_SRC}/app/switches.cpp
  ${ZEPLOD_SRC}/core/output.cpp
  ${ZEPLOD_SRC}/core/pager.cpp
  ${ZEPLOD_SRC}/core/records.cpp
  ${ZEPLOD_SRC}/core/section_page.cpp
  ${ZEPLOD_SRC}/core/text.cpp
  ${ZEPLOD_SRC}/core/yes_no.cpp
  ${ZEPLOD_SRC}/ems/ems_handles.cpp
  ${ZEPLOD_SRC}/ems/ems_section.cpp
  ${ZEPLOD_SRC}/map/block_row.cpp
  ${ZEPLOD_SRC}/map/locate.cpp
  ${ZEPLOD_SRC}/map/owner_name.cpp
  ${ZEPLOD_SRC}/platform/call_int.cpp
  ${ZEPLOD_SRC}/probe/detect.cpp
  ${ZEPLOD_SRC}/probe/probe.cpp
  ${ZEPLOD_SRC}/probe/shell.cpp
  ${ZEPLOD_SRC}/xms/umb_lines.cpp
  ${ZEPLOD_SRC}/xms/xms_access.cpp
  ${ZEPLOD_SRC}/xms/xms_section.cpp)

# The simulated machine of `zeplod` and the tests: the image loader, then the
# machine, its runner and its trace.
set(ZEPLOD_SIM_LOADER_SOURCES
  ${ZEPLOD_SRC}/host/image/image.cpp
  ${ZEPLOD_SRC}/host/text/json_text.cpp
  ${ZEPLOD_SRC}/host/image/memory_file.cpp
  ${ZEPLOD_SRC}/host/image/memory_pack.cpp
  ${ZEPLOD_SRC}/host/text/safe_text.cpp)
set(ZEPLOD_SIM_MACHINE_SOURCES
  ${ZEPLOD_SRC}/host/image/image_save.cpp
  ${ZEPLOD_SRC}/host/sim/machine_sim.cpp
  ${ZEPLOD_SRC}/host/sim/sim_run.cpp
  ${ZEPLOD_SRC}/host/sim/trace.cpp)
set(ZEPLOD_SIM_SOURCES ${ZEPLOD_SIM_LOADER_SOURCES} ${ZEPLOD_SIM_MACHINE_SOURCES})
# The command `zeplod`, and its views of a run: the report's facts as data,
# the page that draws them, the comparison of two machines.
set(ZEPLOD_COMMAND_SOURCES
  ${ZEPLOD_SRC}/host/cli/commands.cpp
  ${ZEPLOD_SRC}/host/cli/describe.cpp
  ${ZEPLOD_SRC}/host/cli/main.cpp
  ${ZEPLOD_SRC}/host/cli/terminal.cpp)
set(ZEPLOD_VIEWS_SOURCES
  ${ZEPLOD_SRC}/host/views/areas.cpp
  ${ZEPLOD_SRC}/host/views/diff.cpp
  ${ZEPLOD_SRC}/host/views/facts.cpp
  ${ZEPLOD_SRC}/host/views/html.cpp
  ${ZEPLOD_SRC}/host/views/sha256.cpp)

# ZEPLOD.EXE on the emulated 386 (Unicorn), for the tests.
set(ZEPLOD_EMU_SOURCES
  ${ZEPLOD_SRC}/host/emu/exe_load.cpp
  ${ZEPLOD_SRC}/host/emu/emu_run.cpp
  ${ZEPLOD_SRC}/host/emu/emu_child.cpp)

# The DOS programs: what ZEPLOD.EXE and ZEPCAP.EXE share (start-up, thunks,
# memory reads, the compiler's memory functions), ZEPLOD.EXE's plain calls,
# ZEPCAP.EXE's recording layer, and the unpacker of the packed form.
set(ZEPLOD_DOS_BASE_SOURCES
  ${ZEPLOD_SRC}/dos/start.S
  ${ZEPLOD_SRC}/dos/thunks.S
  ${ZEPLOD_SRC}/dos/memory_dos.cpp
  ${ZEPLOD_SRC}/dos/runtime_dos.cpp)
set(ZEPLOD_DOS_SOURCES
  ${ZEPLOD_SRC}/dos/calls_dos.cpp
  ${ZEPLOD_SRC}/dos/dos_main.cpp)
set(ZEPCAP_DOS_SOURCES
  ${ZEPLOD_SRC}/dos/capture/capture_files.cpp
  ${ZEPLOD_SRC}/dos/capture/capture_json.cpp
  ${ZEPLOD_SRC}/dos/capture/capture_log.cpp
  ${ZEPLOD_SRC}/dos/capture/capture_main.cpp
  ${ZEPLOD_SRC}/dos/capture/capture_pack.cpp
  ${ZEPLOD_SRC}/dos/capture/machine_capture.cpp)
set(ZEPLOD_UNPACKER_SOURCE ${ZEPLOD_SRC}/dos/pack/unpack_stub.S)

# zeplod_check_listed(DIR PATTERN LIST...): fails when a file under DIR
# matching PATTERN is in none of the lists given.
function(zeplod_check_listed dir pattern)
  set(listed)
  foreach(list_name IN LISTS ARGN)
    list(APPEND listed ${${list_name}})
  endforeach()
  file(GLOB_RECURSE found ${dir}/${pattern})
  foreach(f IN LISTS found)
    if(NOT f IN_LIST listed)
      file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${f})
      message(FATAL_ERROR "${shown} is in no source list: add it where it belongs")
    endif()
  endforeach()
endfunction()

foreach(pattern *.cpp *.S)
  zeplod_check_listed(${ZEPLOD_SRC} ${pattern}
    ZEPLOD_REPORT_SOURCES ZEPLOD_SIM_SOURCES ZEPLOD_COMMAND_SOURCES ZEPLOD_VIEWS_SOURCES ZEPLOD_EMU_SOURCES
    ZEPLOD_DOS_BASE_SOURCES ZEPLOD_DOS_SOURCES ZEPCAP_DOS_SOURCES ZEPLOD_UNPACKER_SOURCE)
endforeach()
