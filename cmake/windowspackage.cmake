# The Windows package: vrillane-<version>-win64.zip, made with
#   cmake --build <build> --target package      (or: cpack -G ZIP)
# It holds the program and everything it loads that Windows does not have:
# the Qt DLLs, Qt's Windows platform and style plugins in the folders Qt
# looks for beside the program, the compiler's runtime DLLs (mingw-w64) or
# Microsoft's (MSVC), and a README. Qt finds its plugins beside the program,
# so no qt.conf and no path of the build machine is needed.

install(TARGETS vrillane RUNTIME DESTINATION .)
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
install(FILES ${PROJECT_SOURCE_DIR}/dist/windows/README.txt DESTINATION .)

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
            file(GLOB binaries "${root}/*.exe" "${root}/*.dll" "${root}/platforms/*.dll" "${root}/styles/*.dll")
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
