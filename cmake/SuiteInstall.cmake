# Install rules: the enabled programs into bin/, and the stand-in libraries that
# the build made (not a vendor's library given by path) into lib/. Installed
# programs look for their libraries in ../lib relative to themselves.
include(GNUInstallDirs)

foreach(program IN LISTS SUITE_ENABLED_PROGRAMS)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# Device library targets the programs link, and the backend the NNA tests load.
set(suite_install_libraries nna_backend_sim)
foreach(program IN LISTS SUITE_ENABLED_PROGRAMS)
  list(APPEND suite_install_libraries ${SUITE_DEVICE_LIBRARIES_${program}})
endforeach()
list(REMOVE_DUPLICATES suite_install_libraries)
foreach(library IN LISTS suite_install_libraries)
  if(NOT TARGET ${library})
    continue()
  endif()
  get_target_property(imported ${library} IMPORTED)
  if(imported)
    continue()
  endif()
  get_target_property(aliased ${library} ALIASED_TARGET)
  if(aliased)
    set(library ${aliased})
  endif()
  install(TARGETS ${library} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endforeach()
