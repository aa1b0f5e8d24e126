# Compiler settings every target of the suite shares.
add_compile_options(-Wall -Wextra -ffp-contract=off)
option(SUITE_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ON)
if(SUITE_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
