# Run by cmake --install: the shipped files beside the installed program (a lab's changes kept,
# see ShipFiles.cmake) and the launcher on the PATH, a relative link to the program.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(app "${prefix}/${MANOVERA_INSTALL_APP_DIR}")
message(STATUS "Installing: ${app}/Templates, Images, help")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${MANOVERA_SOURCE_DIR}" "-DDEST=${app}"
                        -P "${MANOVERA_SOURCE_DIR}/cmake/ShipFiles.cmake"
                RESULT_VARIABLE code)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "Installing Templates/, Images/ and help/ into ${app} failed")
endif()
file(MAKE_DIRECTORY "${prefix}/bin")
message(STATUS "Installing: ${prefix}/bin/manovera")
file(CREATE_LINK "${MANOVERA_LAUNCHER_TARGET}" "${prefix}/bin/manovera" SYMBOLIC)
