# The files an install holds, relative to its prefix, for the application id
# APP_ID, but for the program itself: its folder differs between a source
# install (bin) and the Debian package (games).
set(ICON_SIZES 16 22 24 32 48 64 128 256)
set(EXPECTED_DATA_FILES
    share/applications/${APP_ID}.desktop
    share/applications/screensavers/vrillane.desktop
    share/xscreensaver/config/vrillane.xml
    share/metainfo/${APP_ID}.metainfo.xml
    share/icons/hicolor/scalable/apps/${APP_ID}.svg
    share/man/man6/vrillane.6.gz
    share/doc/vrillane/copyright
    share/doc/vrillane/changelog.gz)
foreach(size IN LISTS ICON_SIZES)
    list(APPEND EXPECTED_DATA_FILES share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
endforeach()

# Fails unless the tree at ROOT holds exactly the expected files, the program
# in BINDIR, and they are what they claim to be; the desktop file must start
# the program as EXEC.
function(check_installed_tree root bindir exec)
    set(EXPECTED_FILES ${bindir}/vrillane libexec/xscreensaver/vrillane ${EXPECTED_DATA_FILES})
    list(SORT EXPECTED_FILES)
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
    list(SORT found)
    if(NOT found STREQUAL EXPECTED_FILES)
        set(missing ${EXPECTED_FILES})
        set(extra ${found})
        if(found)
            list(REMOVE_ITEM missing ${found})
        endif()
        list(REMOVE_ITEM extra ${EXPECTED_FILES})
        message(FATAL_ERROR "Installed tree differs.\n  missing: ${missing}\n  unexpected: ${extra}")
    endif()

    # Each PNG is as large as the folder it lies in says (IHDR width and height).
    foreach(size IN LISTS ICON_SIZES)
        set(png "${root}/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png")
        file(READ "${png}" header LIMIT 24 HEX)
        string(SUBSTRING "${header}" 0 16 signature)
        string(SUBSTRING "${header}" 32 8 width)
        string(SUBSTRING "${header}" 40 8 height)
        math(EXPR width "0x${width}")
        math(EXPR height "0x${height}")
        if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
            message(FATAL_ERROR "${png}: not a ${size}x${size} PNG (${width}x${height})")
        endif()
    endforeach()

    file(READ "${root}/share/icons/hicolor/scalable/apps/${APP_ID}.svg" svg)
    if(NOT svg MATCHES "<svg[^>]*viewBox=\"0 0 256 256\"")
        message(FATAL_ERROR "The scalable icon is no square SVG")
    endif()

    # The desktop file starts the installed program and names the installed icon.
    file(STRINGS "${root}/share/applications/${APP_ID}.desktop" desktop)
    foreach(line IN ITEMS "Exec=${exec}" "Icon=${APP_ID}" "Name=Vrillane")
        if(NOT line IN_LIST desktop)
            message(FATAL_ERROR "The desktop file has no line ${line}")
        endif()
    endforeach()

    # The savers' list starts it on the root window, by the bare name that
    # mate-screensaver and Xfce's saver look for in the collection's folder,
    # where a relative link leads to the program.
    set(link "${root}/libexec/xscreensaver/vrillane")
    if(NOT IS_SYMLINK "${link}")
        message(FATAL_ERROR "${link} is no link")
    endif()
    file(READ_SYMLINK "${link}" target)
    if(IS_ABSOLUTE "${target}" OR NOT target STREQUAL "../../${bindir}/vrillane")
        message(FATAL_ERROR "${link} leads to ${target}, not to ../../${bindir}/vrillane")
    endif()
    file(STRINGS "${root}/share/applications/screensavers/vrillane.desktop" saver)
    foreach(line IN ITEMS "Exec=vrillane --root" "TryExec=${exec}" "Categories=Screensaver;")
        if(NOT line IN_LIST saver)
            message(FATAL_ERROR "The screen saver's desktop file has no line ${line}")
        endif()
    endforeach()

    file(READ "${root}/share/metainfo/${APP_ID}.metainfo.xml" metainfo)
    foreach(text IN ITEMS "<id>${APP_ID}</id>" "<release version=\"${VERSION}\""
                          "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>")
        string(FIND "${metainfo}" "${text}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "The metainfo lacks ${text}")
        endif()
    endforeach()

    # The program's version is the project's, as the metainfo says.
    set(ENV{QT_QPA_PLATFORM} offscreen)
    execute_process(COMMAND "${root}/${bindir}/vrillane" --version
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
    if(NOT status EQUAL 0 OR NOT output STREQUAL "vrillane ${VERSION}\n")
        message(FATAL_ERROR "Installed vrillane --version: status ${status}, printed '${output}' ${errors}")
    endif()
endfunction()
