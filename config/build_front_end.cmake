# Builds the front end (ui/dist). The build itself fails when ui/dist is not
# exactly the files listed in ui/dist-files.json.
# Run with -DUI_DIR=... -DSTAMP=... -P build_front_end.cmake
if(NOT EXISTS "${UI_DIR}/node_modules")
  execute_process(COMMAND npm ci --no-audit --no-fund --loglevel=error
                  WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${UI_DIR}")
  endif()
endif()

execute_process(COMMAND npm run --silent build WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the front-end build (npm run build in ${UI_DIR}) failed")
endif()

file(TOUCH "${STAMP}")
