# Compiler settings every target of the suite shares.
add_compile_options(-Wall -Wextra -ffp-contract=off)
# Off in a user's plain build, where another compiler may warn; the presets and CI turn it on.
option(SUITE_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
if(SUITE_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
