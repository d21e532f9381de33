# libFuzzer targets over the host logic that reads outside input, one small
# file each; built with clang by scripts/fuzz.sh. The sanitizers come from
# LEAFWEND_FUZZ in the top-level list.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "LEAFWEND_FUZZ needs clang, whose libFuzzer drives the targets")
endif()
target_compile_options(leafwend_core PRIVATE -fsanitize=fuzzer-no-link)

set(LW_FUZZ_TARGETS command_args library_text utf8_repair cover_key page_lookup)
add_custom_target(fuzz_targets)
foreach(name IN LISTS LW_FUZZ_TARGETS)
  add_executable(fuzz_${name} EXCLUDE_FROM_ALL tests/fuzz/${name}_fuzz.cpp)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(fuzz_${name} PRIVATE tests/unit)
  target_link_libraries(fuzz_${name} PRIVATE leafwend_core)
  add_dependencies(fuzz_targets fuzz_${name})
endforeach()
