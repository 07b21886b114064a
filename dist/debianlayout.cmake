# Run by CPack on the staged Debian package, before it is packed: the games
# section's program goes to /usr/games, and the desktop file starts it there;
# the sections strip leaves that Debian's own packages leave out go too.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
set(usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(program "${usr}/${CPACK_VRILLANE_BINDIR}/vrillane")
if(NOT EXISTS "${program}")
    message(FATAL_ERROR "No program at ${program}")
endif()

if(CPACK_VRILLANE_STRIP)
    execute_process(COMMAND "${CPACK_VRILLANE_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "strip failed (${status})")
    endif()
endif()

file(MAKE_DIRECTORY "${usr}/games")
file(CHMOD "${usr}/games" PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(RENAME "${program}" "${usr}/games/vrillane")
file(GLOB left "${usr}/${CPACK_VRILLANE_BINDIR}/*")
if(NOT left)
    file(REMOVE_RECURSE "${usr}/${CPACK_VRILLANE_BINDIR}")
endif()

set(desktop "${usr}/share/applications/${CPACK_VRILLANE_APP_ID}.desktop")
file(READ "${desktop}" entry)
string(REPLACE "\nExec=vrillane\n" "\nExec=${CPACK_PACKAGING_INSTALL_PREFIX}/games/vrillane\n" entry "${entry}")
file(WRITE "${desktop}" "${entry}")

# The savers that start the program by its bare name from their own folder
# find it through the link there, which follows the program.
set(hacks "${CPACK_VRILLANE_SAVER_HACKS_DIR}")
if(NOT IS_ABSOLUTE "${hacks}")
    set(hacks "${CPACK_PACKAGING_INSTALL_PREFIX}/${hacks}")
endif()
file(RELATIVE_PATH target "${hacks}" "${CPACK_PACKAGING_INSTALL_PREFIX}/games/vrillane")
file(REMOVE "${CPACK_TEMPORARY_DIRECTORY}${hacks}/vrillane")
file(CREATE_LINK "${target}" "${CPACK_TEMPORARY_DIRECTORY}${hacks}/vrillane" SYMBOLIC)

# Exec stays the bare name those savers want; TryExec, which only decides
# whether the saver is listed, names the program where it is.
set(saver "${usr}/share/applications/screensavers/vrillane.desktop")
file(READ "${saver}" entry)
string(REPLACE "\nTryExec=vrillane\n" "\nTryExec=${CPACK_PACKAGING_INSTALL_PREFIX}/games/vrillane\n" entry "${entry}")
file(WRITE "${saver}" "${entry}")
