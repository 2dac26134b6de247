# What `cmake --install` puts where, and the packages CPack makes of it.
include(GNUInstallDirs)

set(BOIDS_APP_ID org.boids.Boids)
set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/boids)

install(TARGETS boids RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${BOIDS_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${BOIDS_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
foreach(size 64 128)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/${BOIDS_APP_ID}-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${BOIDS_APP_ID}.png)
endforeach()
# The release in the metainfo is the project's version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/${BOIDS_APP_ID}.metainfo.xml
               ${PROJECT_BINARY_DIR}/${BOIDS_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${BOIDS_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME boids)
set(CPACK_PACKAGE_VENDOR "The Boids developers")
set(CPACK_PACKAGE_CONTACT "The Boids developers <boids@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Flocking simulation in an SFML window")
set(CPACK_PACKAGE_DESCRIPTION
    "A flock of boids (separation, alignment, cohesion) animated in a window. The scale is asked on the console; a click adds a boid.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_STRIP_FILES ON)
include(CPack)
