# Installs the build into a fresh prefix and checks that a Linux desktop finds
# the program there: the executables, the help page, the menu entry and the
# icons. Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P InstallCheck.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f
        bin/kelvane
        bin/kelvane-cli
        libexec/kelvane/kelvane-play
        share/kelvane/help.html
        share/applications/kelvane.desktop
        share/icons/hicolor/scalable/apps/kelvane.svg
        share/icons/hicolor/48x48/apps/kelvane.png
        share/icons/hicolor/256x256/apps/kelvane.png)
    if(NOT EXISTS ${PREFIX}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
# The installed kelvane-cli finds its player in libexec.
execute_process(COMMAND ${PREFIX}/bin/kelvane-cli play --help
    RESULT_VARIABLE rc OUTPUT_VARIABLE help ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT help MATCHES "Usage: kelvane-cli play")
    message(FATAL_ERROR "the installed kelvane-cli play does not run its player: ${rc} ${err}")
endif()
file(READ ${PREFIX}/share/applications/kelvane.desktop entry)
foreach(line "Exec=kelvane" "Icon=kelvane" "Name=Kelvane")
    string(FIND "${entry}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the desktop entry lacks ${line}")
    endif()
endforeach()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
    execute_process(COMMAND ${VALIDATE} ${PREFIX}/share/applications/kelvane.desktop
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "desktop-file-validate rejects the entry")
    endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
