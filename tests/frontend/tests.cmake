# The front end's own tests (Vitest), run as one CTest entry so one runner reports everything.
find_program(NPM_EXECUTABLE npm REQUIRED)
add_test(NAME frontend_vitest COMMAND ${NPM_EXECUTABLE} test --silent
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/frontend)
set_tests_properties(frontend_vitest PROPERTIES TIMEOUT 600 ENVIRONMENT "LANG=C.UTF-8;CI=true")
