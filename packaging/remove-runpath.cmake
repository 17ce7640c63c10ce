# Removes the RUNPATH (or RPATH) of one ELF file: cmake -D FILE=path -P remove-runpath.cmake
file(RPATH_REMOVE FILE "${FILE}")
