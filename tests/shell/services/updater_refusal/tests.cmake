# Tampered and hostile update packages, from signature to extraction.
find_program(MINISIGN_EXECUTABLE minisign)
velquist_test(update_refusal_test SOURCES ${TEST_DIR}/../updater/update_refusal_test.cpp
              LIBS updater_under_test)
target_compile_definitions(update_refusal_test PRIVATE
  MINISIGN_PROGRAM="${MINISIGN_EXECUTABLE}")
