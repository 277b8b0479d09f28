# What the MZ header of a DOS program asks of DOS; included by pack.cmake
# and manual.cmake, also when they run as scripts.

# The memory an MZ file asks of DOS, in bytes, into `out`: the load image,
# counted in whole 512-byte pages as DOSBox does (MS-DOS takes off the unused
# end of the last page), the minimum allocation and the PSP.
function(zeplod_mz_load_bytes file out)
  file(READ ${file} hex LIMIT 12 HEX)
  foreach(field pages:8 header:16 min:20)
    string(REPLACE ":" ";" field ${field})
    list(GET field 0 name)
    list(GET field 1 at)
    string(SUBSTRING "${hex}" ${at} 2 low)
    math(EXPR high_at "${at} + 2")
    string(SUBSTRING "${hex}" ${high_at} 2 high)
    math(EXPR ${name} "0x${high}${low}")
  endforeach()
  math(EXPR load "${pages} * 512 - ${header} * 16 + ${min} * 16 + 256")
  set(${out} ${load} PARENT_SCOPE)
endfunction()
