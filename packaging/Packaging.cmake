# What `cmake --install` puts where, and the packages CPack makes of it.

# On Windows the package is a zip of one folder: the program, linked statically so that it
# needs no other file, with a README for Windows and the licence beside it, as text files
# with Windows' line ends, which every editor there shows as lines.
if(WIN32)
  install(TARGETS boids RUNTIME DESTINATION .)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/README.txt ${PROJECT_BINARY_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  set(CPACK_PACKAGE_NAME boids)
  set(CPACK_PACKAGE_VENDOR "The Boids developers")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME boids-${PROJECT_VERSION}-win64)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)

set(BOIDS_APP_ID org.boids.Boids)
set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/boids)

install(TARGETS boids RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# What Debian's own builds strip from a program besides its symbols: the compilers' names.
if(CMAKE_OBJCOPY AND NOT WIN32 AND NOT APPLE)
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                                --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/boids\")")
endif()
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
# The README with the pictures it shows, and the license as Debian's copyright file.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/flock.png ${PROJECT_SOURCE_DIR}/docs/flock.gif
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The changelog and the manual page, compressed as Debian wants them: at the highest
# level, without a time stamp, so that the same sources give the same package.
find_program(BOIDS_GZIP gzip)
if(BOIDS_GZIP)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/boids.1 ${PROJECT_BINARY_DIR}/boids.1 @ONLY)
  foreach(page changelog boids.1)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${page}.gz
      COMMAND ${BOIDS_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/${page} > ${PROJECT_BINARY_DIR}/${page}.gz
      DEPENDS ${PROJECT_BINARY_DIR}/${page} VERBATIM)
  endforeach()
  add_custom_target(boids_compressed_docs ALL
    DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz ${PROJECT_BINARY_DIR}/boids.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_BINARY_DIR}/boids.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME boids)
set(CPACK_PACKAGE_VENDOR "The Boids developers")
set(CPACK_PACKAGE_CONTACT "The Boids developers <boids@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Flocking simulation in an SFML window")
# Debian shows the description as it stands: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "A flock of boids animated in a window: each boid steers away from close
neighbours, turns by their headings and is drawn towards their centre, and
the grid of 100 boids it starts from breaks up into a moving flock. The
scale of the boids is asked on the console; a click adds a boid.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debian's section and the desktop entry's categories say the same: a science program.
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_STRIP_FILES ON)
include(CPack)
