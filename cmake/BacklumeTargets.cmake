# Helpers shared by every subsystem's CMakeLists.txt.

# backlume_add_test(NAME SOURCES ... [LIBS ...] [GUI])
# One CTest entry per test executable. Cross builds run it under Wine through
# CMAKE_CROSSCOMPILING_EMULATOR; tests labelled "wine" expect scripts/with-wine.sh.
function(backlume_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    BACKLUME_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    BACKLUME_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(WIN32)
    # Wine tests share one prefix and one registry: never run two at once.
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE LABELS wine)
  else()
    set_tests_properties(${name} PROPERTIES LABELS native)
  endif()
endfunction()

# backlume_add_fuzzer(NAME SOURCES ... [LIBS ...] [SEEDS dir] [SECONDS n])
# libFuzzer target (native clang builds only) plus a short CTest run of it.
function(backlume_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SEEDS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT BACKLUME_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 20)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  set(seedArgs)
  if(ARG_SEEDS)
    set(seedArgs ${ARG_SEEDS})
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            sh -c "mkdir -p '${work}' && exec \"$0\" -max_total_time=${ARG_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 '${work}' $*"
            $<TARGET_FILE:${name}> ${seedArgs})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()
