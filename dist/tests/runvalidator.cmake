# Runs a validator: passes when it exits 0 and, with SILENT, prints nothing.
#   cmake -DTOOL=<path> -DTOOL_NAME=<name> [-DSILENT=ON] -P runvalidator.cmake -- <arguments>
cmake_minimum_required(VERSION 3.25)
if(NOT TOOL OR NOT EXISTS "${TOOL}")
    message(FATAL_ERROR "${TOOL_NAME} is not installed (scripts/install-deps.sh installs it)")
endif()

set(arguments)
set(take OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
    if(take)
        list(APPEND arguments "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(take ON)
    endif()
endforeach()

execute_process(COMMAND "${TOOL}" ${arguments}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL_NAME} failed (${status})")
endif()
if(SILENT AND NOT output STREQUAL "")
    message(FATAL_ERROR "${TOOL_NAME} found something to say")
endif()
