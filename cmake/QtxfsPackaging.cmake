# `make package`: the Debian packages qtxfilesplitter (the programs, manual pages, completion,
# desktop entry, icon and metainfo), libpostlark1 (the mail library) and libpostlark-dev (its
# header and link), written into the build directory by packaging/build-debs from what this
# tree installs.
# Build directories once configured with CPack keep its configuration, and CMake reserves the
# target name `package` while that file exists.
file(REMOVE ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake)

set(_qtxfs_installed_targets qtxfs postlark_command postlark qtxfs_man_pages qtxfs_completion)
if(QTXFS_BUILD_UI)
  list(APPEND _qtxfs_installed_targets qtxfilesplitter)
endif()
add_custom_target(package
  COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/build-debs ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
          ${PROJECT_VERSION} ${PROJECT_BINARY_DIR}
  COMMENT "Making the Debian packages"
  USES_TERMINAL
  VERBATIM)
add_dependencies(package ${_qtxfs_installed_targets})
