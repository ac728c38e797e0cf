# The front end's own tests (Vitest), run as one CTest entry so one runner reports everything.
find_program(NPM_EXECUTABLE npm REQUIRED)
add_test(NAME frontend_vitest COMMAND ${NPM_EXECUTABLE} test --silent
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/frontend)
set_tests_properties(frontend_vitest PROPERTIES TIMEOUT 600 ENVIRONMENT "LANG=C.UTF-8;CI=true")
# Computed style in the real web view (WebKitGTK's MiniBrowser against a fake bridge), which
# happy-dom cannot compute. It opens its window on the X server that CTest runs under.
add_test(NAME frontend_look COMMAND ${NPM_EXECUTABLE} run look --silent
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/frontend)
set_tests_properties(frontend_look PROPERTIES TIMEOUT 600
                     ENVIRONMENT "LANG=C.UTF-8;LOOK_OUT=${CMAKE_BINARY_DIR}/look-screenshots")
