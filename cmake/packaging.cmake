# Installation and the packages: the .deb from a dynamic Linux tree, the
# .tar.gz from a static one (MIPTOOLS_STATIC), a .zip from a Windows tree,
# each with the page (built here, MIPTOOLS_BUILD_PAGE, or named, MIPTOOLS_PAGE).
# Included by the top-level CMakeLists.txt after the programs are defined;
# every program of MIPTOOLS_PROGRAMS is installed with its manual page
# doc/NAME.1.

include(GNUInstallDirs)
set(MIPTOOLS_MANPAGES)
foreach(program ${MIPTOOLS_PROGRAMS})
  list(APPEND MIPTOOLS_MANPAGES ${PROJECT_SOURCE_DIR}/doc/${program}.1)
endforeach()
# The documents that the README links to; packaged beside it in a doc
# folder, so that its links hold in the installed copy too.
set(MIPTOOLS_DOCS)
foreach(name benchmark building ci layout messages promises streams testing)
  list(APPEND MIPTOOLS_DOCS ${PROJECT_SOURCE_DIR}/doc/${name}.md)
endforeach()
set(MIPTOOLS_MAINTAINER "The miptools developers <miptools@example.org>" CACHE STRING
    "Maintainer named in the Debian package and its changelog: Name <address>")

# The packages' date (every member's time, the Debian changelog's date):
# SOURCE_DATE_EPOCH when it is set, otherwise the time of the last commit, so
# that two builds of one commit give the same bytes. A commit or a checkout
# configures the tree again.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(MIPTOOLS_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  set(MIPTOOLS_EPOCH_FROM "SOURCE_DATE_EPOCH")
else()
  set(MIPTOOLS_EPOCH "")
  set(MIPTOOLS_EPOCH_FROM "the clock (no git history, SOURCE_DATE_EPOCH unset)")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_status ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path logs/HEAD
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(git_status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(MIPTOOLS_EPOCH "${commit_time}")
      set(MIPTOOLS_EPOCH_FROM "the last commit")
      if(EXISTS "${head_log}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head_log}")
      endif()
    endif()
  endif()
endif()
if(MIPTOOLS_EPOCH STREQUAL "")
  string(TIMESTAMP MIPTOOLS_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
else()
  set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${MIPTOOLS_EPOCH}")
  string(TIMESTAMP MIPTOOLS_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
  if(saved_epoch STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
endif()

# The packaged forms of the documents are made when the tree is configured,
# and again when a manual page changes, so that a build makes programs only.
include(${CMAKE_CURRENT_LIST_DIR}/packaged_docs.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MIPTOOLS_MANPAGES})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
if(WIN32)
  # A portable folder: the programs, the documents and the manual pages as
  # plain text side by side, since Windows has no man.
  install(TARGETS ${MIPTOOLS_PROGRAMS} RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
                ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .)
  install(FILES ${MIPTOOLS_DOCS} DESTINATION doc)
  find_program(MIPTOOLS_MANDOC mandoc)
  if(MIPTOOLS_MANDOC)
    foreach(page ${MIPTOOLS_MANPAGES})
      get_filename_component(stem ${page} NAME_WE)
      miptools_man_text(${MIPTOOLS_MANDOC} ${page} ${CMAKE_BINARY_DIR}/packaging/${stem}.txt)
      install(FILES ${CMAKE_BINARY_DIR}/packaging/${stem}.txt DESTINATION .)
    endforeach()
  else()
    message(WARNING "mandoc not found: the package gets no plain-text manual pages")
  endif()
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME win32)
  else()
    set(CPACK_SYSTEM_NAME win64)
  endif()
else()
  # As Debian's policy asks: manual pages and the changelog compressed, and
  # the license in a machine-readable copyright file.
  install(TARGETS ${MIPTOOLS_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${changelog} @ONLY)
  set(pages ${MIPTOOLS_MANPAGES})
  find_program(MIPTOOLS_GZIP gzip)
  if(MIPTOOLS_GZIP)
    set(pages)
    foreach(page ${MIPTOOLS_MANPAGES})
      get_filename_component(name ${page} NAME)
      miptools_gzip(${MIPTOOLS_GZIP} ${page} ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
      list(APPEND pages ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
    endforeach()
    miptools_gzip(${MIPTOOLS_GZIP} ${changelog} ${changelog}.gz)
    set(changelog ${changelog}.gz)
  else()
    message(WARNING "gzip not found: manual pages and changelog are installed uncompressed")
  endif()
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${MIPTOOLS_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
  # The .deb is made of dynamic programs, as Debian's policy wants them; the
  # .tar.gz, for any Linux system, of static ones.
  if(MIPTOOLS_STATIC)
    set(CPACK_GENERATOR TGZ)
  else()
    set(CPACK_GENERATOR DEB)
  endif()
endif()

# The page, miptools.html, as the web preset builds it: the packages carry
# it (share/miptools/ in the .deb and the .tar.gz, the top of a .zip). A
# tree of a release preset (MIPTOOLS_BUILD_PAGE) builds it itself, in the
# web preset's tree build-web, as a step of its build, so that each package
# is made by one command; the four release trees share that one build.
# MIPTOOLS_PAGE names a page made otherwise; empty: a tree that installs no
# page.
option(MIPTOOLS_BUILD_PAGE "Build the page in build-web (the web preset) and package it" OFF)
set(MIPTOOLS_PAGE "" CACHE FILEPATH "The page to install and package (build-web/miptools.html)")
if(MIPTOOLS_BUILD_PAGE)
  find_program(MIPTOOLS_EMCC emcc)
  if(NOT MIPTOOLS_EMCC)
    message(FATAL_ERROR "the packages carry the page, which is built with emscripten: install the "
                        "Debian package emscripten")
  endif()
  set(page ${PROJECT_SOURCE_DIR}/build-web/miptools.html)
  add_custom_target(page ALL
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/build_page.cmake
    BYPRODUCTS ${page}
    COMMENT "The page, in build-web"
    VERBATIM)
elseif(MIPTOOLS_PAGE)
  if(NOT EXISTS "${MIPTOOLS_PAGE}")
    message(FATAL_ERROR "MIPTOOLS_PAGE names ${MIPTOOLS_PAGE}, which does not exist: build the "
                        "web preset first (cmake --workflow --preset web)")
  endif()
  set(page ${MIPTOOLS_PAGE})
else()
  set(page "")
endif()
if(page)
  if(WIN32)
    install(FILES ${page} DESTINATION . RENAME miptools.html)
  else()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_DATADIR}/miptools RENAME miptools.html)
  endif()
endif()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_PACKAGE_NAME miptools)
set(CPACK_PACKAGE_VENDOR "The miptools developers")
set(CPACK_PACKAGE_CONTACT "${MIPTOOLS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Texture-name cleaner, lister and checker for Quake map and package files")
set(CPACK_PACKAGE_DESCRIPTION [[
mipwash pads the 16-byte texture names of Quake maps (BSP version 29)
with zero bytes after the end of each name, in place, so that no stale
bytes travel with the map; the maps inside a PAK package are cleaned
where they lie. mipview lists the texture headers of the same files:
each texture's name, width and height. mipcheck tells, read-only, which
names a cleaning would change and the QuakeWorld map checksums before
and after it.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MIPTOOLS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package date reaches CPack as SOURCE_DATE_EPOCH; the .tar.gz and .zip
# are then made again with sorted, dated members.
set(MIPTOOLS_CPACK_EPOCH "${MIPTOOLS_EPOCH}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake.in
               ${CMAKE_BINARY_DIR}/cpack_options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_options.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/repack.cmake)
include(CPack)
