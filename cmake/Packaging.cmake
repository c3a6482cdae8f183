# `make package`: qinghe_<version>_amd64.deb with CPack. The three programs go to /usr/bin
# (the window's --demo starts the simulator from its own folder), with the desktop entry, the
# icons, AppStream metadata, the copyright file and the changelog; the dependencies are what
# dpkg-shlibdeps finds in the programs.
include(GNUInstallDirs)

set(qinghe_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/qinghe)
set(qinghe_changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${qinghe_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -n -9 -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${qinghe_changelog_gz}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(qinghe_changelog ALL DEPENDS ${qinghe_changelog_gz})
install(FILES ${qinghe_changelog_gz} DESTINATION ${qinghe_doc_dir} RENAME changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${qinghe_doc_dir})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qinghe.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qinghe)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "青禾店铺上新监控")
set(CPACK_PACKAGE_CONTACT "青禾店铺上新监控 developers <qinghe@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Watch marketplace shops for new arrivals (青禾店铺上新监控)")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop tool that watches Taobao shops for new arrivals and keeps their\n"
    "items, prices and counts in a local SQLite store. qinghe is the window,\n"
    "qinghe-cli the same work without one, qinghe-market-sim the simulated\n"
    "marketplace of qinghe --demo.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: Qt's platform plugins (loaded at run time) and the browser
# process of the login window. Fonts for the Chinese interface are recommended.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6webenginecore6-bin")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
include(CPack)
