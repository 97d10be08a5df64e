# What `cmake --install` adds beyond the programs (qv_install_program), and
# the Debian package: `cpack -G DEB` in a build folder makes
# quorvale_VERSION_ARCH.deb of what `cmake --install` puts under /usr.
#
# Decisions:
#   - The package's dependencies are the runtime packages of the shared
#     libraries the programs link against, found by dpkg-shlibdeps (dpkg-dev)
#     on the built programs. Without it they are the Debian 12 names of the
#     libraries the kit is built with. SDL2 is loaded at run time (only
#     when a window, box or sound needs it), so dpkg-shlibdeps cannot see it
#     and the package names it itself.
#   - A build with the sanitizers packs programs that need the sanitizer
#     runtimes, and its package says so: packages for players come from the
#     release preset.
#   - Manual pages are compressed, programs stripped, as Debian installs them.

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The publisher's reference and the pictures it shows, in docs/ as in the
# source tree, so the README's links hold in the installed copy too.
# Every picture the README and the reference show.
file(GLOB QV_DOC_PICTURES ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${PROJECT_SOURCE_DIR}/docs/authoring.md ${QV_DOC_PICTURES}
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# The demo CD's sources, a complete example in qvcd's layout (qvcd new writes
# a neutral one to start from).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/demo
        PATTERN "*.cmake" EXCLUDE)

set(CPACK_PACKAGE_NAME quorvale)
set(CPACK_PACKAGE_VENDOR Quorvale)
set(CPACK_PACKAGE_CONTACT "Quorvale" CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "game-CD kit: installer, CD launcher, uninstaller and authoring tools")
set(CPACK_PACKAGE_DESCRIPTION
    "A data-driven game-CD kit. autorun is the CD launcher, setup the installer and
qvuninst the uninstaller; everything that differs from one game to the next
(texts, pictures, file lists, registry names, follow-up programs) comes from
archives on the CD. The authoring tools qvdat, qvpal, qvimg, qvfont and qvbmp
make those archives, colour tables, pictures and fonts, and qvlint checks a CD
before it ships.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The launcher's demo Readme opens its text with xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
find_program(QV_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(QV_DPKG_SHLIBDEPS)
if(QV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # What dpkg-shlibdeps finds is added after it.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libstdc++6, libgcc-s1, libsdl2-2.0-0, libpng16-16, libfreetype6")
endif()

include(CPack)
