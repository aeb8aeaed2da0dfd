zy_add_bench(zycorehttp zycorehttp zycommon CURL::libcurl)
# The loopback peers the tests use start the local nginx for the run.
target_include_directories(zycorehttp_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(zycorehttp_bench PRIVATE ZY_SOURCE_ROOT="${PROJECT_SOURCE_DIR}/")
