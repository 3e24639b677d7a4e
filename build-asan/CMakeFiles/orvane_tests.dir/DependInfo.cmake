
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/tests/cpp/ann_bd_tree_test.cpp" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_bd_tree_test.cpp.o" "gcc" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_bd_tree_test.cpp.o.d"
  "/work/main/tests/cpp/ann_brute_force_test.cpp" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_brute_force_test.cpp.o" "gcc" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_brute_force_test.cpp.o.d"
  "/work/main/tests/cpp/ann_fast_queries_test.cpp" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_fast_queries_test.cpp.o" "gcc" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_fast_queries_test.cpp.o.d"
  "/work/main/tests/cpp/ann_kd_search_test.cpp" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_kd_search_test.cpp.o" "gcc" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_kd_search_test.cpp.o.d"
  "/work/main/tests/cpp/ann_kd_tree_test.cpp" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_kd_tree_test.cpp.o" "gcc" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_kd_tree_test.cpp.o.d"
  "/work/main/tests/cpp/ann_partition_test.cpp" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_partition_test.cpp.o" "gcc" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_partition_test.cpp.o.d"
  "/work/main/tests/cpp/ann_points_test.cpp" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_points_test.cpp.o" "gcc" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_points_test.cpp.o.d"
  "/work/main/tests/cpp/ann_pr_search_test.cpp" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_pr_search_test.cpp.o" "gcc" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_pr_search_test.cpp.o.d"
  "/work/main/tests/cpp/ann_search_reference_test.cpp" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_search_reference_test.cpp.o" "gcc" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_search_reference_test.cpp.o.d"
  "/work/main/tests/cpp/ann_split_rules_test.cpp" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_split_rules_test.cpp.o" "gcc" "CMakeFiles/orvane_tests.dir/tests/cpp/ann_split_rules_test.cpp.o.d"
  "/work/main/tests/cpp/engine_estimators_test.cpp" "CMakeFiles/orvane_tests.dir/tests/cpp/engine_estimators_test.cpp.o" "gcc" "CMakeFiles/orvane_tests.dir/tests/cpp/engine_estimators_test.cpp.o.d"
  "/work/main/tests/cpp/engine_fast_paths_test.cpp" "CMakeFiles/orvane_tests.dir/tests/cpp/engine_fast_paths_test.cpp.o" "gcc" "CMakeFiles/orvane_tests.dir/tests/cpp/engine_fast_paths_test.cpp.o.d"
  "/work/main/tests/cpp/engine_queries_test.cpp" "CMakeFiles/orvane_tests.dir/tests/cpp/engine_queries_test.cpp.o" "gcc" "CMakeFiles/orvane_tests.dir/tests/cpp/engine_queries_test.cpp.o.d"
  "/work/main/tests/cpp/engine_reference_test.cpp" "CMakeFiles/orvane_tests.dir/tests/cpp/engine_reference_test.cpp.o" "gcc" "CMakeFiles/orvane_tests.dir/tests/cpp/engine_reference_test.cpp.o.d"
  "/work/main/tests/cpp/engine_spaces_test.cpp" "CMakeFiles/orvane_tests.dir/tests/cpp/engine_spaces_test.cpp.o" "gcc" "CMakeFiles/orvane_tests.dir/tests/cpp/engine_spaces_test.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build-asan/CMakeFiles/orvane_core.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
