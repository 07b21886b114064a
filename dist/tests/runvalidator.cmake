# Runs a validator: passes when it exits 0 and, with SILENT, prints nothing.
# With HINTS_ONLY, every line it prints must be a hint.
#   cmake -DTOOL=<path> -DTOOL_NAME=<name> [-DSILENT=ON|-DHINTS_ONLY=ON] -P runvalidator.cmake -- <arguments>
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
if(HINTS_ONLY)
    # Semicolons would split the lines further.
    string(REPLACE ";" "," lines "${output}")
    string(REPLACE "\n" ";" lines "${lines}")
    foreach(line IN LISTS lines)
        if(NOT line STREQUAL "" AND NOT line MATCHES ": hint: ")
            message(FATAL_ERROR "${TOOL_NAME} found more than hints to give")
        endif()
    endforeach()
endif()
