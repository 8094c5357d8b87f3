# The Debian package, for machines without a compiler: `cpack -G DEB` in the
# build directory. Its dependencies (the ncurses runtime, libelf1 and
# libarchive13 among them) are read off the binary by dpkg-shlibdeps where
# that is installed.
set(CPACK_PACKAGE_NAME bivisor)
set(CPACK_PACKAGE_VENDOR "bivisor")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compare two files byte by byte in the terminal")
set(CPACK_PACKAGE_DESCRIPTION "A full-screen terminal program that shows a colour map of where two
files agree over their whole extent, with both files' bytes side by side.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "bivisor developers <bivisor@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libc6, libncursesw6, libtinfo6, libelf1, libarchive13, libstdc++6, libgcc-s1")
endif()
include(CPack)
