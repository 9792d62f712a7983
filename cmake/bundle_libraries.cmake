# Run at install time (cmake --install): copies into VANTOREL_LIBS_DIR every shared library
# that the module VANTOREL_MODULE loads, directly or through another, except the C and C++
# runtimes that every Linux system provides (the libraries of glibc, libstdc++, libgcc_s)
# and the interpreter's own library. Each copy is named as the loader looks it up (its
# soname). A dependency that cannot be found fails the install.
file(GET_RUNTIME_DEPENDENCIES
     LIBRARIES "${VANTOREL_MODULE}"
     RESOLVED_DEPENDENCIES_VAR resolved
     UNRESOLVED_DEPENDENCIES_VAR unresolved
     PRE_EXCLUDE_REGEXES
       "^ld-linux" "^linux-vdso" "^lib(c|m|dl|rt|pthread|util|resolv|crypt|nsl|anl|mvec)\\.so"
       "^libstdc\\+\\+\\.so" "^libgcc_s\\.so" "^libpython")
if(unresolved)
  message(FATAL_ERROR "the module needs libraries that cannot be found: ${unresolved}")
endif()
file(MAKE_DIRECTORY "${VANTOREL_LIBS_DIR}")
foreach(library IN LISTS resolved)
  get_filename_component(name "${library}" NAME)
  file(REAL_PATH "${library}" real)
  message(STATUS "Bundling: ${VANTOREL_LIBS_DIR}/${name} (from ${real})")
  file(COPY_FILE "${real}" "${VANTOREL_LIBS_DIR}/${name}" ONLY_IF_DIFFERENT)
endforeach()
if(NOT resolved)
  file(REMOVE_RECURSE "${VANTOREL_LIBS_DIR}")
endif()
