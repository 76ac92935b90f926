# SPDX-License-Identifier: GPL-3.0-or-later
# How the tool installs on a Linux desktop, and the Debian package made of that install
# (scripts/package): desktop entry, icons, AppStream metainfo, manual pages, bash completion,
# sample scenarios, the package's changelog and copyright, and CPack's settings. The
# programs, the sample file and the udev rule have their install rules beside their targets.
if(WIN32)
  return()
endif()

include(GNUInstallDirs)

set(tq_out ${PROJECT_BINARY_DIR}/packaging)
set(tq_package travenquoridex)
set(tq_docdir ${CMAKE_INSTALL_DATADIR}/doc/${tq_package})
set(TQ_SAMPLE_DIR ${CMAKE_INSTALL_FULL_DATADIR}/travenquoridex/samples)
set(TQ_SCENARIO_DIR ${TQ_SAMPLE_DIR}/scenarios)
# Software centres know the application by this name; it must be a reverse domain name.
set(TQ_APPSTREAM_ID "com.travenquoridex.updater")

# The changelog's latest entry is the release: its date goes into the manual pages and the
# metainfo, its signer becomes the package's maintainer.
file(READ ${PROJECT_SOURCE_DIR}/res/debian/changelog tq_changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/res/debian/changelog)
if(NOT tq_changelog MATCHES "^${tq_package} \\(([^)]+)\\)")
  message(FATAL_ERROR "res/debian/changelog: the first line names no version of ${tq_package}")
endif()
set(tq_changelog_version ${CMAKE_MATCH_1})
if(NOT tq_changelog MATCHES
   "\n -- ([^\n]+>)  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "res/debian/changelog: the first entry has no signature line")
endif()
set(tq_maintainer "${CMAKE_MATCH_1}")
set(tq_day ${CMAKE_MATCH_2})
set(tq_year ${CMAKE_MATCH_4})
set(tq_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND tq_months ${CMAKE_MATCH_3} tq_month)
math(EXPR tq_month "${tq_month} + 1")
string(REGEX REPLACE "^([0-9])$" "0\\1" tq_month "${tq_month}")
string(REGEX REPLACE "^([0-9])$" "0\\1" tq_day "${tq_day}")
set(TQ_RELEASE_DATE "${tq_year}-${tq_month}-${tq_day}")
if(NOT tq_changelog_version STREQUAL PROJECT_VERSION)
  message(WARNING "res/debian/changelog describes ${tq_changelog_version}, the project is "
    "${PROJECT_VERSION}: add an entry for this release")
endif()

# Manual pages, compressed as Debian keeps them; -n leaves the time out of the gzip header
# so that two builds of the same page are the same file.
set(tq_man_pages travenquoridex-cli)
if(TARGET travenquoridex-update)
  list(APPEND tq_man_pages travenquoridex-update)
endif()
set(tq_generated)
foreach(page IN LISTS tq_man_pages)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1.in ${tq_out}/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${tq_out}/${page}.1.gz
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" gzip ${tq_out}/${page}.1 ${tq_out}/${page}.1.gz
    DEPENDS ${tq_out}/${page}.1 ${PROJECT_SOURCE_DIR}/docs/man/${page}.1.in
    VERBATIM)
  list(APPEND tq_generated ${tq_out}/${page}.1.gz)
  install(FILES ${tq_out}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_command(OUTPUT ${tq_out}/changelog.gz
  COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" gzip ${PROJECT_SOURCE_DIR}/res/debian/changelog
    ${tq_out}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/res/debian/changelog
  VERBATIM)
list(APPEND tq_generated ${tq_out}/changelog.gz)
install(FILES ${tq_out}/changelog.gz ${PROJECT_SOURCE_DIR}/res/debian/copyright
  DESTINATION ${tq_docdir})

install(FILES ${PROJECT_SOURCE_DIR}/res/travenquoridex-cli.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME travenquoridex-cli)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/scenarios/ DESTINATION ${TQ_SCENARIO_DIR}
  FILES_MATCHING PATTERN "*.scn")

if(TARGET travenquoridex-update)
  # The demo is the window's manual page too: a link, as Debian would have it.
  file(CREATE_LINK travenquoridex-update.1.gz ${tq_out}/travenquoridex-update-demo.1.gz
    SYMBOLIC)
  install(FILES ${tq_out}/travenquoridex-update-demo.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  install(FILES ${PROJECT_SOURCE_DIR}/res/travenquoridex-update.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${PROJECT_SOURCE_DIR}/res/travenquoridex-update.metainfo.xml.in
    ${tq_out}/${TQ_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${tq_out}/${TQ_APPSTREAM_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The icon: the SVG for any size, and bitmaps rendered from it for the sizes desktops
  # look up first. Without rsvg-convert (librsvg2-bin) only the SVG is installed.
  set(tq_icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  set(tq_svg ${PROJECT_SOURCE_DIR}/res/travenquoridex-update.svg)
  install(FILES ${tq_svg} DESTINATION ${tq_icons}/scalable/apps)
  find_program(TQ_RSVG_CONVERT rsvg-convert)
  if(TQ_RSVG_CONVERT)
    foreach(size IN ITEMS 16 32 48 64 128 256)
      set(png ${tq_out}/icons/${size}x${size}/travenquoridex-update.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${tq_out}/icons/${size}x${size}
        COMMAND ${TQ_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${tq_svg}
        DEPENDS ${tq_svg}
        VERBATIM)
      list(APPEND tq_generated ${png})
      install(FILES ${png} DESTINATION ${tq_icons}/${size}x${size}/apps)
    endforeach()
  else()
    message(STATUS "rsvg-convert not found (librsvg2-bin): the icon is installed as SVG only")
  endif()
endif()

add_custom_target(tq_packaging_files ALL DEPENDS ${tq_generated})

# The Debian package: what `cmake --install` puts under /usr, with the dependencies that
# dpkg-shlibdeps finds in the binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${tq_package})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater for TRAVENQUORIDEX USB HID devices")
set(CPACK_PACKAGE_DESCRIPTION [=[
The updater writes new firmware into USB HID devices of the TRAVENQUORIDEX
family. It verifies every record of the update file, finds the device by its
vendor and product ID, follows it through its restart into its update mode and
streams the records to it, sending again what the device rejects.

This package holds the desktop tool (travenquoridex-update), a demo of it on a
simulated device (travenquoridex-update-demo), the command line for scripts
and production lines (travenquoridex-cli), and a udev rule that lets the user
logged in at the machine open the device.]=])
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${tq_maintainer}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/res/debian/postinst ${PROJECT_SOURCE_DIR}/res/debian/postrm)
# Maintainer scripts keep their 0755 and control files 0644, as dpkg expects.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
