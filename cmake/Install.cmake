# What `cmake --install` puts on a Linux system and how `cpack -G DEB` packs it: the program, its
# desktop entry, the application icon in the hicolor theme and the AppStream metadata, whose
# release is the project's version.
include(GNUInstallDirs)

set(NIBBLET_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging/linux)

install(TARGETS nibblet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The desktop entry and the metadata are named after the app id and carry the names
# (cmake/Identity.cmake).
configure_file(${NIBBLET_PACKAGING_DIR}/app.desktop.in
               ${PROJECT_BINARY_DIR}/${NIBBLET_APP_ID}.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${NIBBLET_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${NIBBLET_APP_ID}.png)
endforeach()

configure_file(${NIBBLET_PACKAGING_DIR}/app.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/${NIBBLET_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${NIBBLET_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nibblet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR nibblet)
set(CPACK_PACKAGE_CONTACT "nibblet <nibblet@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop pet that types and clicks along with you")
set(CPACK_PACKAGE_DESCRIPTION
    "A small frameless, transparent, always-on-top window in which a hand-drawn cow sits at a\n\
keyboard and reacts to what you type and click anywhere on the desktop.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the program links decide the dependencies (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The pages' Chinese texts need a CJK font, and links open with xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, xdg-utils")
include(CPack)
