# Runs lintian on the package that dist.debianPackage built: any finding of
# any level fails, but the tags in ACCEPTED_TAGS (comma-separated).
#   cmake -DLINTIAN=... -DPACKAGE_DIR=... [-DACCEPTED_TAGS=a,b] -P runlintian.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT LINTIAN OR NOT EXISTS "${LINTIAN}")
    message("lintian is not installed")
    return()
endif()
file(GLOB packages "${PACKAGE_DIR}/*.deb")
if(NOT packages)
    message(FATAL_ERROR "No package in ${PACKAGE_DIR}")
endif()
set(suppress)
if(ACCEPTED_TAGS)
    set(suppress --suppress-tags "${ACCEPTED_TAGS}")
endif()
execute_process(COMMAND "${LINTIAN}" --info --display-level ">=pedantic" --fail-on error,warning,info,pedantic
        ${suppress} ${packages}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}${errors}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "lintian failed (${status})")
endif()
