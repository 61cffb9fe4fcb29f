# Builds the front end (ui/dist). The build itself fails when ui/dist is not
# exactly the files listed in ui/dist-files.json.
# Run with -DUI_DIR=... -DSTAMP=... -DNODE_BIN=... -P build_front_end.cmake
# NODE_BIN holds the project's own Node where scripts/setup.sh brought one
# (scripts/node_path.sh): it comes first, as in the scripts.
if(EXISTS "${NODE_BIN}/node")
  set(ENV{PATH} "${NODE_BIN}:$ENV{PATH}")
endif()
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
