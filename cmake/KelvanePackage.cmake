# KelvanePackage: `cmake --build BUILD --target package` makes the Debian
# package kelvane_VERSION_ARCH.deb of everything `cmake --install` puts in
# place. Make it from a Release build configured with
# -DCMAKE_INSTALL_PREFIX=/usr: the programs carry the paths of their help
# page and their player, so the package installs where they were built for.
set(KELVANE_PACKAGE_MAINTAINER
    "Kelvane maintainers <maintainers@users.noreply.c-seed-888c2f8d.example>"
    CACHE STRING "The Maintainer of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KELVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/KelvanePackageCheck.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KELVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link, from dpkg-shlibdeps, and the two that are
# loaded at run time: libsndfile (MP3 needs 1.1.0) and libFLAC, which writes
# FLAC results.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsndfile1 (>= 1.1.0), libflac12")
# Qt's platform plugins draw the window; the player speaks to a PulseAudio
# server (PipeWire's or PulseAudio's own).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins, pipewire-pulse | pulseaudio")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ardour | carla")

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "morphs two recorded sounds into a third")
# CPack puts the summary first and indents these lines as the control
# file wants them; an empty line separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[Kelvane imposes the short-time spectrum of one sound, the modulation (a
voice's formants, say), on another, the bearer, frame by frame. The bearer
keeps its phases, its rhythm and its length. Two curves drawn over time,
Balance and Compression, set the level of each frame and how much of each
spectrum's shape is kept.

This package holds the desktop program (kelvane), the command line tool
for batch use (kelvane-cli) and Kelvane Live, the morph in real time as an
LV2 plugin (mono and stereo, the modulation on a sidechain input). It
reads WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and CAF files and writes WAV,
FLAC and AIFF.]=])

# The package's doc folder: the copyright notice and a changelog with the
# release.
execute_process(COMMAND date -u -R -d "${KELVANE_RELEASE_DATE} 12:00"
    OUTPUT_VARIABLE KELVANE_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "KELVANE_RELEASE_DATE is not a date: ${KELVANE_RELEASE_DATE}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/dist/changelog.in ${KELVANE_DIST_DIR}/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${KELVANE_DIST_DIR}/changelog
    OUTPUT_FILE ${KELVANE_DIST_DIR}/changelog.gz RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip of the changelog failed: ${rc}")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright ${KELVANE_DIST_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
