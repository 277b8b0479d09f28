# shellcheck shell=bash
# The MZ header of a DOS program, read once for every script that needs its
# figures (bench.sh, size-report.sh, tests/pack/check_load_memory.sh); sourced.
#
# read_mz_header FILE sets, or returns 1 when FILE has no MZ header:
#   mz_last mz_pages mz_relocs mz_header_par mz_min_par mz_max_par mz_ss mz_sp
#                   the header's words: bytes in the last 512-byte page (0: a
#                   whole page), pages, relocations, header paragraphs,
#                   minimum and maximum allocation (paragraphs), SS and SP
#   mz_image_bytes  the load image as the byte count of the last page says
#   mz_paged_bytes  the load image in whole 512-byte pages, as DOSBox counts it
#   mz_block_par    the program's block as DOSBox sizes it: the paged image
#                   in paragraphs, the minimum allocation and the 256-byte PSP

# The variables this file sets are read by the scripts that source it.
# shellcheck disable=SC2034

read_mz_header() {
    local words
    read -r -a words < <(od -An -tu2 -N18 -v "$1" | tr -s ' \n' ' ')
    # "MZ" or "ZM" as a little-endian word
    [[ ${#words[@]} -eq 9 && (${words[0]} -eq 23117 || ${words[0]} -eq 19802) ]] || return 1
    mz_last=${words[1]} mz_pages=${words[2]} mz_relocs=${words[3]} mz_header_par=${words[4]}
    mz_min_par=${words[5]} mz_max_par=${words[6]} mz_ss=${words[7]} mz_sp=${words[8]}
    mz_paged_bytes=$((mz_pages * 512 - mz_header_par * 16))
    if ((mz_last == 0)); then
        mz_image_bytes=$mz_paged_bytes
    else
        mz_image_bytes=$(((mz_pages - 1) * 512 + mz_last - mz_header_par * 16))
    fi
    mz_block_par=$(((mz_paged_bytes + 15) / 16 + mz_min_par + 16))
}
