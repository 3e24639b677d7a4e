
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/src/ann/bd_search.cpp" "CMakeFiles/orvane_core.dir/src/ann/bd_search.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/ann/bd_search.cpp.o.d"
  "/work/main/src/ann/bd_tree.cpp" "CMakeFiles/orvane_core.dir/src/ann/bd_tree.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/ann/bd_tree.cpp.o.d"
  "/work/main/src/ann/brute_force.cpp" "CMakeFiles/orvane_core.dir/src/ann/brute_force.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/ann/brute_force.cpp.o.d"
  "/work/main/src/ann/bucket_tree.cpp" "CMakeFiles/orvane_core.dir/src/ann/bucket_tree.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/ann/bucket_tree.cpp.o.d"
  "/work/main/src/ann/kd_flat_tree.cpp" "CMakeFiles/orvane_core.dir/src/ann/kd_flat_tree.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/ann/kd_flat_tree.cpp.o.d"
  "/work/main/src/ann/kd_fr_search.cpp" "CMakeFiles/orvane_core.dir/src/ann/kd_fr_search.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/ann/kd_fr_search.cpp.o.d"
  "/work/main/src/ann/kd_pr_search.cpp" "CMakeFiles/orvane_core.dir/src/ann/kd_pr_search.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/ann/kd_pr_search.cpp.o.d"
  "/work/main/src/ann/kd_search.cpp" "CMakeFiles/orvane_core.dir/src/ann/kd_search.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/ann/kd_search.cpp.o.d"
  "/work/main/src/ann/kd_tree.cpp" "CMakeFiles/orvane_core.dir/src/ann/kd_tree.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/ann/kd_tree.cpp.o.d"
  "/work/main/src/ann/partition.cpp" "CMakeFiles/orvane_core.dir/src/ann/partition.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/ann/partition.cpp.o.d"
  "/work/main/src/ann/points.cpp" "CMakeFiles/orvane_core.dir/src/ann/points.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/ann/points.cpp.o.d"
  "/work/main/src/ann/split_rules.cpp" "CMakeFiles/orvane_core.dir/src/ann/split_rules.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/ann/split_rules.cpp.o.d"
  "/work/main/src/correlation_sum.cpp" "CMakeFiles/orvane_core.dir/src/correlation_sum.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/correlation_sum.cpp.o.d"
  "/work/main/src/driver.cpp" "CMakeFiles/orvane_core.dir/src/driver.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/driver.cpp.o.d"
  "/work/main/src/embedding_spaces.cpp" "CMakeFiles/orvane_core.dir/src/embedding_spaces.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/embedding_spaces.cpp.o.d"
  "/work/main/src/mi_diff.cpp" "CMakeFiles/orvane_core.dir/src/mi_diff.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/mi_diff.cpp.o.d"
  "/work/main/src/neighbour_queries.cpp" "CMakeFiles/orvane_core.dir/src/neighbour_queries.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/neighbour_queries.cpp.o.d"
  "/work/main/src/safety_check.cpp" "CMakeFiles/orvane_core.dir/src/safety_check.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/safety_check.cpp.o.d"
  "/work/main/src/sorted_values.cpp" "CMakeFiles/orvane_core.dir/src/sorted_values.cpp.o" "gcc" "CMakeFiles/orvane_core.dir/src/sorted_values.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
