# Warnings as errors on our own code; call tavrin_warnings(target) for every target we write.
function(tavrin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
