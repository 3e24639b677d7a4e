# CMake generated Testfile for 
# Source directory: /work/main
# Build directory: /work/main/build-asan
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/main/build-asan/orvane_tests[1]_include.cmake")
add_test(fp_contract_first "/usr/bin/cmake" "-DSRC=/work/main/src" "-P" "/work/main/tests/cpp/fp_contract_first.cmake")
set_tests_properties(fp_contract_first PROPERTIES  _BACKTRACE_TRIPLES "/work/main/CMakeLists.txt;45;add_test;/work/main/CMakeLists.txt;0;")
