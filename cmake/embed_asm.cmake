# Writes an assembler file that includes the file IN as SYMBOL_start..SYMBOL_end.
# The size is written into a comment so that the .S changes with the content.
file(SIZE "${IN}" size)
file(TIMESTAMP "${IN}" stamp "%Y%m%d%H%M%S" UTC)
file(WRITE "${OUT}" "/* ${IN}: ${size} bytes, ${stamp} */
    .section .rodata.${SYMBOL},\"a\",@progbits
    .balign 16
    .globl ${SYMBOL}_start
    .type ${SYMBOL}_start, @object
${SYMBOL}_start:
    .incbin \"${IN}\"
    .globl ${SYMBOL}_end
${SYMBOL}_end:
    .byte 0
    .section .note.GNU-stack,\"\",@progbits
")
