# Builds the front end (ui/dist) and checks that it produced exactly the files
# listed in config/front_end_files.txt.
# Run with -DUI_DIR=... -DEXPECTED_FILES=... -DSTAMP=... -P build_front_end.cmake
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

file(GLOB_RECURSE produced RELATIVE "${UI_DIR}/dist" "${UI_DIR}/dist/*")
list(SORT produced)
file(STRINGS "${EXPECTED_FILES}" expected REGEX "^[^#]")
list(TRANSFORM expected STRIP)
list(REMOVE_ITEM expected "")
list(SORT expected)
if(NOT produced STREQUAL expected)
  set(unexpected ${produced})
  list(REMOVE_ITEM unexpected ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${produced})
  message(FATAL_ERROR "ui/dist differs from config/front_end_files.txt\n"
                      "  produced but not listed: ${unexpected}\n"
                      "  listed but not produced: ${missing}\n"
                      "Update config/front_end_files.txt if the change is intended.")
endif()
file(TOUCH "${STAMP}")
