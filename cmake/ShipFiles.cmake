# Puts the files the program reads beside itself (Templates/, Images/, help/) into an application
# folder without ever replacing a file the lab has changed or made there:
#   cmake -DSOURCE=<source tree> -DDEST=<application folder> -P ShipFiles.cmake
# A file is copied where it is missing, or over a file that is byte for byte a version shipped
# before: one listed in DEST/.shipped-files (the checksums of every version offered), or, for a
# folder filled before that list existed, one in the source tree's git history. Any other file is
# kept and named. Nothing is ever deleted.
cmake_minimum_required(VERSION 3.16)

if(NOT SOURCE OR NOT DEST)
    message(FATAL_ERROR "ShipFiles: SOURCE and DEST are required")
endif()
set(DIRS Templates Images help)

set(manifest "${DEST}/.shipped-files")
set(shipped "")
if(EXISTS "${manifest}")
    file(STRINGS "${manifest}" shipped)
endif()
set(before "${shipped}")

find_program(SHIP_GIT git)

# Whether the content of the file (its git blob) was ever committed at rel in the source tree.
function(committed_before file rel result)
    set(${result} FALSE PARENT_SCOPE)
    if(NOT SHIP_GIT)
        return()
    endif()
    execute_process(COMMAND "${SHIP_GIT}" -C "${SOURCE}" hash-object -- "${file}"
                    OUTPUT_VARIABLE blob OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE code ERROR_QUIET)
    if(NOT code EQUAL 0 OR blob STREQUAL "")
        return()
    endif()
    execute_process(COMMAND "${SHIP_GIT}" -C "${SOURCE}" log --all --format=%H -n 1 "--find-object=${blob}" -- "${rel}"
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE code ERROR_QUIET)
    if(code EQUAL 0 AND NOT commit STREQUAL "")
        set(${result} TRUE PARENT_SCOPE)
    endif()
endfunction()

set(kept "")
foreach(dir IN LISTS DIRS)
    file(GLOB_RECURSE files RELATIVE "${SOURCE}" "${SOURCE}/${dir}/*")
    list(SORT files)
    foreach(rel IN LISTS files)
        set(from "${SOURCE}/${rel}")
        set(to "${DEST}/${rel}")
        file(SHA256 "${from}" newHash)
        # Every version offered is listed, whether or not it could be put in place.
        list(APPEND shipped "${newHash} ${rel}")
        set(copy FALSE)
        if(NOT EXISTS "${to}")
            set(copy TRUE)
        elseif(IS_DIRECTORY "${to}")
            list(APPEND kept "${to}")
            continue()
        else()
            file(SHA256 "${to}" oldHash)
            if(oldHash STREQUAL newHash)
                continue()
            endif()
            if("${oldHash} ${rel}" IN_LIST shipped)
                set(copy TRUE)
            else()
                committed_before("${to}" "${rel}" wasShipped)
                set(copy ${wasShipped})
            endif()
        endif()
        if(copy)
            get_filename_component(folder "${to}" DIRECTORY)
            file(MAKE_DIRECTORY "${folder}")
            # Through a temporary file, so that a copy cut short never stands in for a whole one.
            execute_process(COMMAND "${CMAKE_COMMAND}" -E copy "${from}" "${to}.shipping"
                            RESULT_VARIABLE code)
            if(NOT code EQUAL 0)
                message(FATAL_ERROR "ShipFiles: cannot write ${to}")
            endif()
            file(RENAME "${to}.shipping" "${to}")
        else()
            list(APPEND kept "${to}")
        endif()
    endforeach()
endforeach()

list(REMOVE_DUPLICATES shipped)
list(SORT shipped)
if(NOT shipped STREQUAL before)
    file(MAKE_DIRECTORY "${DEST}")
    list(JOIN shipped "\n" text)
    file(WRITE "${manifest}.new" "${text}\n")
    file(RENAME "${manifest}.new" "${manifest}")
endif()
foreach(file IN LISTS kept)
    message(NOTICE "Kept ${file}: it was changed here, so the shipped version is not copied over it")
endforeach()
