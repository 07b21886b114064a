# The Windows package: vrillane-<version>-win64.zip, made with
#   cmake --build <build> --target package      (or: cpack -G ZIP)
# It holds the program, the same program as the screen saver (vrillane.scr),
# and everything it loads that Windows does not have:
# the Qt DLLs, Qt's Windows platform and style plugins in the folders Qt
# looks for beside the program, the compiler's runtime DLLs (mingw-w64) or
# Microsoft's (MSVC), a README, and in licences/ the licence of each part
# (dist/windows/licences, written by dist/windows/licences.sh). Qt finds
# its plugins beside the program, so no qt.conf and no path of the build
# machine is needed. The texts have Windows' line ends.

# input as text for Windows' own editors (CRLF line ends) at output.
function(vrillane_windows_text input output)
    file(READ "${input}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${output}" "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${input}")
endfunction()
set(VRILLANE_WINDOWS_TEXTS ${PROJECT_BINARY_DIR}/windows)

install(TARGETS vrillane vrillane_scr RUNTIME DESTINATION .)
install(FILES
    $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
    DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
# The native style: "windowsvista" up to Qt 6.6, "modernwindows" from 6.7.
foreach(style QWindowsVistaStylePlugin QModernWindowsStylePlugin)
    if(TARGET Qt6::${style})
        install(FILES $<TARGET_FILE:Qt6::${style}> DESTINATION styles)
    endif()
endforeach()
vrillane_windows_text(${PROJECT_SOURCE_DIR}/dist/windows/README.txt ${VRILLANE_WINDOWS_TEXTS}/README.txt)
install(FILES ${VRILLANE_WINDOWS_TEXTS}/README.txt DESTINATION .)

# Where Qt's source is: the Debian source package that
# scripts/build-qt-mingw.sh built, as its stamp in the Qt folder records
# it, or else The Qt Company's release.
get_filename_component(vrillane_qt_prefix "${Qt6_DIR}/../../.." ABSOLUTE)
set(vrillane_qt_stamp "${vrillane_qt_prefix}/.vrillane-build-complete")
if(EXISTS "${vrillane_qt_stamp}")
    file(STRINGS "${vrillane_qt_stamp}" vrillane_qt_build)
    list(POP_FRONT vrillane_qt_build vrillane_qt_package)
    string(REGEX REPLACE "^qt6-base " "" vrillane_qt_debian "${vrillane_qt_package}")
    string(REPLACE "+" "%2B" vrillane_qt_snapshot "${vrillane_qt_debian}")
    list(JOIN vrillane_qt_build "\n    " vrillane_qt_settings)
    if(vrillane_qt_settings MATCHES "@SOURCE@")
        string(APPEND vrillane_qt_settings "\n(@SOURCE@ and @BUILD@ stand for the folders of the source and the build.)")
    endif()
    set(VRILLANE_QT_SOURCE "Debian's qt6-base source package, version ${vrillane_qt_debian}, unchanged:
    apt-get source qt6-base=${vrillane_qt_debian}
or https://snapshot.debian.org/package/qt6-base/${vrillane_qt_snapshot}/
It was built for Windows with mingw-w64 by scripts/build-qt-mingw.sh and
cmake/qt-mingw-toolchain.cmake of Vrillane's own source, with these
settings:
    ${vrillane_qt_settings}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${vrillane_qt_stamp}")
else()
    set(VRILLANE_QT_SOURCE "The Qt Company's source of Qt ${Qt6_VERSION}:
    https://download.qt.io/archive/qt/")
endif()
configure_file(${PROJECT_SOURCE_DIR}/dist/windows/Qt.txt.in ${VRILLANE_WINDOWS_TEXTS}/Qt.txt.in @ONLY)
vrillane_windows_text(${VRILLANE_WINDOWS_TEXTS}/Qt.txt.in ${VRILLANE_WINDOWS_TEXTS}/licences/Qt.txt)
set(vrillane_licences Vrillane.txt LGPL-3.txt GPL-3.txt Qt-copyright.txt)
if(MINGW)
    list(APPEND vrillane_licences GCC-runtime.txt winpthreads.txt)
endif()
foreach(licence IN LISTS vrillane_licences)
    vrillane_windows_text(${PROJECT_SOURCE_DIR}/dist/windows/licences/${licence}
        ${VRILLANE_WINDOWS_TEXTS}/licences/${licence})
endforeach()
list(TRANSFORM vrillane_licences PREPEND ${VRILLANE_WINDOWS_TEXTS}/licences/)
install(FILES ${VRILLANE_WINDOWS_TEXTS}/licences/Qt.txt ${vrillane_licences} DESTINATION licences)

if(MINGW)
    # The runtime every DLL and the program share, as the compiler links it.
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
            OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
            message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
        endif()
        list(APPEND VRILLANE_MINGW_RUNTIME "${found}")
    endforeach()
    install(FILES ${VRILLANE_MINGW_RUNTIME} DESTINATION .)
    # Without their debugging symbols: the runtime's alone are 20 MB.
    if(CMAKE_STRIP)
        install(CODE "set(vrillane_strip \"${CMAKE_STRIP}\")")
        install(CODE [[
            set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
            file(GLOB binaries "${root}/*.exe" "${root}/*.scr" "${root}/*.dll" "${root}/platforms/*.dll" "${root}/styles/*.dll")
            foreach(binary IN LISTS binaries)
                execute_process(COMMAND "${vrillane_strip}" --strip-debug "${binary}" RESULT_VARIABLE failed)
                if(failed)
                    message(FATAL_ERROR "could not strip ${binary}")
                endif()
            endforeach()
        ]])
    endif()
else()
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
    include(InstallRequiredSystemLibraries)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vrillane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vrillane-${PROJECT_VERSION}-win64)
# Unpacked, the files are in one folder of that name.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
