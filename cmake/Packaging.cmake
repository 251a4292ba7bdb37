# The Debian package: `cpack -G DEB` in a build tree (tools/package.sh does the whole job).
# Its Depends come from the libraries the programs are linked with (dpkg-shlibdeps), so they
# name the exact Qt 6, hidapi, cJSON, NLopt and libudev packages of the system that built it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VENDOR "Tavrin developers")
set(CPACK_PACKAGE_CONTACT "Tavrin developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tuning tool for an eight-output car-audio signal processor")
set(CPACK_PACKAGE_DESCRIPTION
    "Tavrin tunes an eight-output car-audio signal processor over USB: equalisers, crossovers, levels, \
delays, input routing, stored scenes, profile files and firmware updates. The package holds the desktop \
tool (tavrin), its core for scripts (tavrin-cli), a virtual processor (tavrin-sim) and the udev rule \
that lets the user at the screen open the processor without root.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TAVRIN_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The skin's SVG icons load through Qt's SVG plugins, which no program links directly. The EQ
# fit's optimiser (NLopt) is named as well, though the shared-library scan finds it too.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, libnlopt0")
# Wayland sessions run the tool natively with it; X11 and XWayland need nothing more.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# The completion loads through bash-completion; the Chinese screens want a CJK font.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/debian/postinst ${PROJECT_SOURCE_DIR}/dist/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  set(CPACK_STRIP_FILES ON)
endif()
include(CPack)
