# Warnings for the project's own targets; third-party headers are system includes.
function(brixola_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow=local -Wno-unused-parameter)
endfunction()
