# Debian's hardening flags (stack protector, fortified libc calls, format checks, read-only
# relocations bound at load time) from dpkg-buildflags, for every optimised build that is not
# instrumented by a sanitizer. The same objects then make the programs, the tests and the
# packages, so the tests run what is shipped.
#
# Only the hardening part is taken: the build type chooses optimisation and debug information
# (so -g and -O are dropped), and the file-prefix maps are left out so that objects compiled in
# different folders still share the compiler cache.
option(QTXFS_HARDENING "Compile and link with the hardening flags of dpkg-buildflags" ON)

set(_qtxfs_optimised_types Release RelWithDebInfo MinSizeRel)
# Set below once the flags are in: only such a build makes packages worth checking.
set(QTXFS_HARDENED OFF)
if(NOT QTXFS_HARDENING)
  return()
endif()
if(QTXFS_SANITIZE OR QTXFS_TSAN OR QTXFS_FUZZ)
  # The sanitizers replace the libc calls that fortification would check.
  return()
endif()
if(NOT CMAKE_BUILD_TYPE IN_LIST _qtxfs_optimised_types)
  # _FORTIFY_SOURCE needs optimisation; without it the compiler warns and -Werror fails.
  return()
endif()

find_program(QTXFS_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT QTXFS_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found (Debian package dpkg-dev): building without hardening flags")
  return()
endif()

function(_qtxfs_buildflags name out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
            "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
            ${QTXFS_DPKG_BUILDFLAGS} --get ${name}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed (${status})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(g[0-9]*|O.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

_qtxfs_buildflags(CPPFLAGS QTXFS_HARDENING_CPPFLAGS)
_qtxfs_buildflags(CFLAGS QTXFS_HARDENING_CFLAGS)
_qtxfs_buildflags(CXXFLAGS QTXFS_HARDENING_CXXFLAGS)
_qtxfs_buildflags(LDFLAGS QTXFS_HARDENING_LDFLAGS)

add_compile_options(${QTXFS_HARDENING_CPPFLAGS}
                    "$<$<COMPILE_LANGUAGE:C>:${QTXFS_HARDENING_CFLAGS}>"
                    "$<$<COMPILE_LANGUAGE:CXX>:${QTXFS_HARDENING_CXXFLAGS}>")
add_link_options(${QTXFS_HARDENING_LDFLAGS})
message(STATUS "Hardening flags: ${QTXFS_HARDENING_CPPFLAGS} ${QTXFS_HARDENING_CXXFLAGS} ${QTXFS_HARDENING_LDFLAGS}")
set(QTXFS_HARDENED ON)
