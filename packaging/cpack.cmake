# The Debian package pixloom_VERSION_ARCH.deb: what the install rules put
# below /usr, with its dependencies taken from the programs' shared libraries
# (dpkg-shlibdeps). Built by `cpack -G DEB` in a build folder; scripts/package.sh
# does it from a Release build of its own.
set(CPACK_GENERATOR DEB)
# Values go into CPackConfig.cmake escaped, quotes and all.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME pixloom)
set(CPACK_PACKAGE_VENDOR "Varnholt")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Pixloom developers <${PIXLOOM_FEEDBACK_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converter between bitmaps and colour graphic calculator pictures")
if(PIXLOOM_BUILD_UI)
  set(pixloom_programs "It comes as a desktop program with one window, and as pixloom-cli,
a converter without a window for scripts and batches.")
else()
  set(pixloom_programs "This package holds pixloom-cli, its converter without a window,
for scripts and batches.")
endif()
set(CPACK_PACKAGE_DESCRIPTION "Pixloom moves pictures between a PC and Casio colour graphic
calculators. It writes a 128 x 64 16-colour Windows bitmap as a \".cat\"
picture file for one of the calculator's six picture memories, turns \".cat\"
picture files back into bitmaps, and unpacks the six picture memories of a
calculator backup into six bitmaps.
${pixloom_programs}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# pixloom-cli import opens SDL2 for run-length coded BMPs only when one comes,
# so dpkg-shlibdeps cannot see it.
if(PIXLOOM_IMPORT)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.0.12)")
endif()
# Installed with the prefix /usr into a staging folder given as DESTDIR, so
# that the install rules leave the desktop's caches to the system's own
# triggers (shared-mime-info, desktop-file-utils, hicolor-icon-theme).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
