# Runs Vite for frontend/CMakeLists.txt: cmake -DFRONTEND_DIR= -DNPM= -DOUT_DIR= -DSTAMP= -P this
if(NOT EXISTS ${FRONTEND_DIR}/node_modules/.bin/vite)
  message(FATAL_ERROR "The front end's packages are missing: run `npm ci` in ${FRONTEND_DIR} first.")
endif()
if(NOT NPM)
  message(FATAL_ERROR "npm was not found; install Node.js and npm to build the front end.")
endif()
execute_process(
  COMMAND ${NPM} run build -- --outDir ${OUT_DIR} --emptyOutDir
  WORKING_DIRECTORY ${FRONTEND_DIR}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "vite build failed (${result})")
endif()
file(TOUCH ${STAMP})
