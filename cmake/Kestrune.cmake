# Build helpers shared by every module.
#
# Each subsystem is one static library (ks_<name>) with one GoogleTest binary
# (ks_<name>_tests) and, when benchmarks are on, one benchmark binary
# (ks_<name>_bench). Module folders add their files to these targets with
# ks_sources / ks_tests / ks_bench, so no folder edits another one's list.

add_library(ks_options INTERFACE)
target_include_directories(ks_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(ks_options INTERFACE
  -Wall -Wextra
  # Map and path data must reproduce bit for bit: no fused multiply-add.
  -ffp-contract=off
  # Assertion reports and allocation tags carry paths relative to the tree.
  -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=
  -pthread)
target_link_options(ks_options INTERFACE -pthread)
if(KS_WERROR)
  target_compile_options(ks_options INTERFACE -Werror)
endif()
if(KS_SANITIZE)
  target_compile_options(ks_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(ks_options INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(ks_options INTERFACE KS_SANITIZE=1)
endif()
if(KS_BUILD_FUZZ)
  # Coverage instrumentation for everything a fuzz target links.
  target_compile_options(ks_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(KS_TSAN)
  target_compile_options(ks_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(ks_options INTERFACE -fsanitize=thread)
  target_compile_definitions(ks_options INTERFACE KS_TSAN=1)
endif()

# Linking dominates the build of the test and fuzz binaries, which take whole
# archives with their debug information: lld links them several times faster
# than the BFD linker, with the same result. (tools/setup.sh installs it.)
option(KS_USE_LLD "Link with lld when the compiler can" ON)
if(KS_USE_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" KS_HAVE_LLD)
  if(KS_HAVE_LLD)
    target_link_options(ks_options INTERFACE -fuse-ld=lld)
  endif()
endif()

# Product code is built without exceptions; tests may use them (GoogleTest does).
add_library(ks_product_options INTERFACE)
target_link_libraries(ks_product_options INTERFACE ks_options)
target_compile_options(ks_product_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)

# The test binaries' own code is most of what the build compiles, and most of
# its time goes to optimising and describing the expansions of the test
# framework's macros. Tests need to be right and to say where they failed,
# not to run fast or be stepped through a variable at a time: the presets
# build them with KS_TEST_CXX_FLAGS (less optimisation, line tables only),
# which follow the build type's flags and so win over them. The code under
# test keeps the build type's flags, so what the tests exercise is what ships.
set(KS_TEST_CXX_FLAGS "" CACHE STRING
  "Flags the test binaries' own code is compiled with after the build type's (optimisation, debug information)")

# The options of test code. GCC 12 loses the system-header mark of the
# standard library's code that comes through a precompiled header, and then
# reports the std::string copies it inlined with its bounds warnings
# ("forming offset 32 is out of the bounds [0, 32]"), known false reports of
# them; test code goes without those three warnings under GCC. Product code
# keeps every warning.
function(ks_test_options target)
  separate_arguments(test_flags UNIX_COMMAND "${KS_TEST_CXX_FLAGS}")
  target_compile_options(${target} PRIVATE ${test_flags}
    $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overread -Wno-stringop-overflow>)
endfunction()

# Every test file reads the test framework's header. It is precompiled once,
# by ks_testmain (tests/support), which every test binary links and which
# has the test code's options; each binary then reads that one. The
# binaries' own definitions (paths of tools and data) come on top, and
# neither compiler minds definitions the header never saw.
function(ks_test_header target)
  ks_test_options(${target})
  target_precompile_headers(${target} REUSE_FROM ks_testmain)
endfunction()

# ks_test_optimised(<test binary> <sources...>): test files that need their
# own code optimised whatever KS_TEST_CXX_FLAGS say, because what they test
# depends on the code the compiler makes, or because they compute much in the
# test itself. They read the test framework's header themselves, since the
# shared precompiled one was made at the other optimisation level.
function(ks_test_optimised target)
  if(TARGET ${target})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
      PROPERTIES COMPILE_OPTIONS -O1 SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

function(ks_subsystem name)
  add_library(ks_${name} STATIC)
  target_link_libraries(ks_${name} PUBLIC ks_options PRIVATE ks_product_options)
  if(KS_BUILD_TESTS)
    add_executable(ks_${name}_tests)
    # The kits over the runtime library and the platform layer serve every
    # binary; the higher layers' kits are linked where their layer is.
    target_link_libraries(ks_${name}_tests PRIVATE ks_testmain ks_testbase GTest::gtest GTest::gmock)
    ks_test_header(ks_${name}_tests)
    ks_link_whole(ks_${name}_tests ks_${name})
    # One process per test: much of the runtime's state is static by design.
    gtest_discover_tests(ks_${name}_tests DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 120 ENVIRONMENT "KS_TEST_BINARY=ks_${name}_tests")
  endif()
endfunction()

# Links subsystem libraries whole: modules register themselves from static
# initialisers (context slots, message tables, converters), which a plain
# static link would drop when nothing else in their file is referenced.
function(ks_link_whole target)
  foreach(library ${ARGN})
    # The archive goes whole ahead of the libraries; its plain entry later on
    # the line then resolves nothing more. (The subsystems call each other,
    # which rules out CMake's WHOLE_ARCHIVE link feature.)
    target_link_libraries(${target} PRIVATE ${library})
    # One option per archive: CMake drops repeated options, so separate
    # "--whole-archive" words would wrap only the first archive.
    target_link_options(${target} PRIVATE
      "LINKER:--whole-archive,$<TARGET_FILE:${library}>,--no-whole-archive")
  endforeach()
endfunction()

function(ks_sources name)
  target_sources(ks_${name} PRIVATE ${ARGN})
endfunction()

# Links one subsystem library against others it calls.
function(ks_depends name)
  target_link_libraries(ks_${name} PUBLIC ${ARGN})
endfunction()

function(ks_tests name)
  if(KS_BUILD_TESTS)
    target_sources(ks_${name}_tests PRIVATE ${ARGN})
  endif()
endfunction()

# The benchmark binary is made with its first source: a subsystem without
# benchmarks has none (an executable without sources does not generate).
function(ks_bench name)
  if(KS_BUILD_BENCH)
    if(NOT TARGET ks_${name}_bench)
      add_executable(ks_${name}_bench)
      target_link_libraries(ks_${name}_bench PRIVATE ks_${name} ks_testsupport benchmark::benchmark_main)
    endif()
    target_sources(ks_${name}_bench PRIVATE ${ARGN})
  endif()
endfunction()

# ks_fuzzer(<target> <subsystem> <sources...>): a libFuzzer binary fuzz_<target>.
function(ks_fuzzer target name)
  if(KS_BUILD_FUZZ)
    add_executable(fuzz_${target} ${ARGN} $<TARGET_OBJECTS:ks_testfuzzinit>)
    target_link_libraries(fuzz_${target} PRIVATE ks_${name} ks_testsupport)
    target_compile_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()

# ks_fuzz_run(<target> <seed folder> <weight>): a short bounded fuzzing run
# from the seed corpus, registered as a test so CI exercises the decoder.
# libFuzzer writes what it finds into its first corpus folder: that is a
# folder of the build tree, so the seeds in the source tree stay as they are.
# The runs share KS_FUZZ_SECONDS of fuzzing in proportion to their weights
# (ks_fuzz_add_runs, at the end of the tree), so that more targets make each
# run shorter rather than CI longer; no run takes less than two seconds.
# A smoke run only shows that the decoder survives its seeds and what a few
# seconds of mutation find (deep fuzzing is done by hand, without the time
# limit): four minutes between some seventy targets leaves each its seeds
# and two to seven seconds, about a minute of CI's time on two cores.
set(KS_FUZZ_SECONDS 240 CACHE STRING "Seconds of fuzzing that the fuzz targets' smoke runs share")
function(ks_fuzz_run target seeds weight)
  if(KS_BUILD_FUZZ AND KS_BUILD_TESTS)
    set_property(GLOBAL APPEND PROPERTY KS_FUZZ_RUNS "${target}")
    set_property(GLOBAL PROPERTY KS_FUZZ_SEEDS_${target} "${seeds}")
    set_property(GLOBAL PROPERTY KS_FUZZ_WEIGHT_${target} "${weight}")
  endif()
endfunction()

function(ks_fuzz_add_runs)
  get_property(targets GLOBAL PROPERTY KS_FUZZ_RUNS)
  set(total 0)
  foreach(target ${targets})
    get_property(weight GLOBAL PROPERTY KS_FUZZ_WEIGHT_${target})
    math(EXPR total "${total} + ${weight}")
  endforeach()
  foreach(target ${targets})
    get_property(seeds GLOBAL PROPERTY KS_FUZZ_SEEDS_${target})
    get_property(weight GLOBAL PROPERTY KS_FUZZ_WEIGHT_${target})
    math(EXPR seconds "${KS_FUZZ_SECONDS} * ${weight} / ${total}")
    if(seconds LESS 2)
      set(seconds 2)
    endif()
    set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${target})
    file(MAKE_DIRECTORY ${work} ${CMAKE_BINARY_DIR}/fuzz-artifacts)
    add_test(NAME fuzz.${target}
      COMMAND fuzz_${target} -max_total_time=${seconds} -rss_limit_mb=2048
              -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-artifacts/${target}- ${work} ${seeds})
    set_tests_properties(fuzz.${target} PROPERTIES TIMEOUT 600)
  endforeach()
endfunction()

# ks_module(<subsystem>): one module folder. Its *.cpp files join the
# subsystem's library, tests/*.cpp its test binary and bench/*.cpp its
# benchmark binary. Fuzz targets are declared one by one with ks_fuzzer.
function(ks_module name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    ks_sources(${name} ${sources})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    ks_tests(${name} ${tests})
  endif()
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  if(benches)
    ks_bench(${name} ${benches})
  endif()
endfunction()
