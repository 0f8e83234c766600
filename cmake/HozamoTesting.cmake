# hozamo_add_test(NAME SOURCES a.cpp b.cpp [GUI] [LABELS l1 l2] [FIXTURES f1] [ENVIRONMENT K=V ...])
# A core test links hozamo_core only, so a widget dependency in the core fails to link.
# A GUI test links hozamo_gui and runs on the offscreen platform.
function(hozamo_add_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LABELS;FIXTURES;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE hozamo_gui Qt6::Test)
  else()
    target_link_libraries(${name} PRIVATE hozamo_core Qt6::Test)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # Japan time unless HOZAMO_TEST_TZ names another zone when ctest runs (scripts/test runs the engine and
  # settings tests once more in New York time): the tests compute the local texts they expect.
  add_test(NAME ${name} COMMAND sh -c "TZ=\"\${HOZAMO_TEST_TZ:-Asia/Tokyo}\" exec \"\$0\" \"\$@\"" $<TARGET_FILE:${name}>)
  # Runs leave their history under the build folder, never in the user's own.
  set(env "LC_ALL=C.UTF-8" "XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state" ${T_ENVIRONMENT})
  if(T_GUI)
    # A desktop-sized screen (the plugin's own is 800 x 600): windows are kept within the screen.
    list(APPEND env "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_SOURCE_DIR}/tests/offscreen-screen.json")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
endfunction()

# The loopback S3 test server (tests/s3server) as two ctest fixtures, "s3server" over HTTP and
# "s3server_https" over HTTPS with a certificate made at test time. A test that needs one declares
# FIXTURES s3server and ENVIRONMENT ${HOZAMO_S3_ENV} (or ${HOZAMO_S3_HTTPS_ENV}), which tells it the
# state folder holding "port" (and "cert.pem").
find_program(HOZAMO_NODE node)
set(HOZAMO_S3_STATE_HTTP ${CMAKE_BINARY_DIR}/s3server-http)
set(HOZAMO_S3_STATE_HTTPS ${CMAKE_BINARY_DIR}/s3server-https)
set(HOZAMO_S3_ENV "HOZAMO_S3_STATE=${HOZAMO_S3_STATE_HTTP}")
set(HOZAMO_S3_HTTPS_ENV "HOZAMO_S3_STATE=${HOZAMO_S3_STATE_HTTPS}")
get_property(_s3_fixtures_defined GLOBAL PROPERTY HOZAMO_S3_FIXTURES_DEFINED)
if(NOT _s3_fixtures_defined)
  set_property(GLOBAL PROPERTY HOZAMO_S3_FIXTURES_DEFINED TRUE)
  set(_fixture_script ${CMAKE_SOURCE_DIR}/tests/s3server/fixture.js)
  add_test(NAME s3server_start COMMAND ${HOZAMO_NODE} ${_fixture_script} start ${HOZAMO_S3_STATE_HTTP})
  add_test(NAME s3server_stop COMMAND ${HOZAMO_NODE} ${_fixture_script} stop ${HOZAMO_S3_STATE_HTTP})
  add_test(NAME s3server_https_start
           COMMAND ${HOZAMO_NODE} ${_fixture_script} start ${HOZAMO_S3_STATE_HTTPS} --https)
  add_test(NAME s3server_https_stop COMMAND ${HOZAMO_NODE} ${_fixture_script} stop ${HOZAMO_S3_STATE_HTTPS})
  set_tests_properties(s3server_start PROPERTIES FIXTURES_SETUP s3server LABELS s3server TIMEOUT 120)
  set_tests_properties(s3server_stop PROPERTIES FIXTURES_CLEANUP s3server LABELS s3server TIMEOUT 120)
  set_tests_properties(s3server_https_start PROPERTIES FIXTURES_SETUP s3server_https LABELS s3server TIMEOUT 120)
  set_tests_properties(s3server_https_stop PROPERTIES FIXTURES_CLEANUP s3server_https LABELS s3server TIMEOUT 120)
endif()
