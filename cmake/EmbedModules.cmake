# brixola_embed_file(target symbol file [DEPENDS dep...])
# Puts the bytes of `file` into `target` as the read-only symbols
# <symbol>_start and <symbol>_end, with the assembler's .incbin: fast for
# files of several megabytes. The generated .S is written again whenever the
# file (or a dependency, e.g. the target that makes it) changes, so the
# object is re-assembled with the new bytes. `file` may be a generator
# expression such as $<TARGET_FILE:nubra>.
function(brixola_embed_file target symbol file)
  cmake_parse_arguments(E "" "" "DEPENDS" ${ARGN})
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/embed/${symbol}.S)
  add_custom_command(
    OUTPUT ${asm}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${asm} -DSYMBOL=${symbol}
            -P ${BRIXOLA_EMBED_SCRIPT}
    DEPENDS ${E_DEPENDS} ${BRIXOLA_EMBED_SCRIPT}
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${asm})
endfunction()

set(BRIXOLA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_asm.cmake)
