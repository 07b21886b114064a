# Builds the Debian package into a folder of its own, unpacks it into a
# throw-away root and checks its control fields and files. The package stays
# in WORK_DIR/package for the lintian test.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DAPP_ID=... -DVERSION=...
#         -DCPACK=... -DDPKG_DEB=... -DREADELF=... -P checkpackage.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/expectedfiles.cmake")
if(NOT DPKG_DEB OR NOT EXISTS "${DPKG_DEB}")
    message(FATAL_ERROR "dpkg-deb is not installed")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
# -B keeps CPack's staging folder (_CPack_Packages) and the package out of
# the build folder, where a cpack run by hand puts them.
execute_process(COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/package"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack failed (${status}):\n${output}")
endif()
file(GLOB packages "${WORK_DIR}/package/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "Expected one package, found: ${packages}")
endif()
get_filename_component(name "${packages}" NAME)
if(NOT name MATCHES "^vrillane_${VERSION}_[a-z0-9]+\\.deb$")
    message(FATAL_ERROR "Unexpected package file name ${name}")
endif()

function(field name out)
    execute_process(COMMAND "${DPKG_DEB}" --field "${packages}" ${name}
        RESULT_VARIABLE status OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-deb --field ${name} failed")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

field(Package package)
field(Version version)
field(Section section)
field(Depends depends)
field(Maintainer maintainer)
field(Description description)
if(NOT package STREQUAL "vrillane" OR NOT version STREQUAL VERSION OR NOT section STREQUAL "games")
    message(FATAL_ERROR "Control fields: Package '${package}', Version '${version}', Section '${section}'")
endif()
# dpkg-shlibdeps found the libraries the program links.
if(NOT depends MATCHES "libqt6widgets6" OR NOT depends MATCHES "libc6")
    message(FATAL_ERROR "Depends lacks the program's libraries: ${depends}")
endif()
if(NOT maintainer MATCHES "^[^<]+ <[^@>]+@[^>]+>$")
    message(FATAL_ERROR "Maintainer '${maintainer}' is no name and address")
endif()
# A synopsis line, then an extended description.
if(NOT description MATCHES "^[^\n]+\n .+")
    message(FATAL_ERROR "Description has no extended part: ${description}")
endif()

set(root "${WORK_DIR}/root")
execute_process(COMMAND "${DPKG_DEB}" -x "${packages}" "${root}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x failed (${status})")
endif()
# Debian keeps the games section's programs in /usr/games.
check_installed_tree("${root}/usr" games /usr/games/vrillane)
file(GLOB outside LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
if(NOT outside STREQUAL "usr")
    message(FATAL_ERROR "The package installs outside /usr: ${outside}")
endif()

# Stripped: no symbol table, debug information or compiler notes left.
if(READELF)
    execute_process(COMMAND "${READELF}" --section-headers "${root}/usr/games/vrillane"
        RESULT_VARIABLE status OUTPUT_VARIABLE sections)
    if(NOT status EQUAL 0 OR sections MATCHES "\\.symtab|\\.debug_info|\\.comment")
        message(FATAL_ERROR "The packaged program is not stripped")
    endif()
endif()
file(REMOVE_RECURSE "${root}" "${WORK_DIR}/package/_CPack_Packages")
