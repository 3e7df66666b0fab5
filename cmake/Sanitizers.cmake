# SPDX-License-Identifier: MIT
# project_sanitizers: compile and link flags of the sanitizer build chosen by
# ENABLE_ASAN or ENABLE_TSAN; empty otherwise. Every target of ours links it
# PRIVATE through project_defaults, so programs and libraries agree.
add_library(project_sanitizers INTERFACE)
if(ENABLE_ASAN AND ENABLE_TSAN)
  message(FATAL_ERROR "ENABLE_ASAN and ENABLE_TSAN cannot be combined")
endif()
if(ENABLE_ASAN)
  set(_sanitizer_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
elseif(ENABLE_TSAN)
  set(_sanitizer_flags -fsanitize=thread -fno-omit-frame-pointer)
endif()
# The fuzz build adds libFuzzer's coverage to every target of ours; only the
# fuzz targets link libFuzzer itself (fuzz/CMakeLists.txt).
if(ENABLE_FUZZING)
  if(NOT ENABLE_ASAN OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ENABLE_FUZZING needs clang and ENABLE_ASAN (the fuzz preset)")
  endif()
  list(APPEND _sanitizer_flags -fsanitize=fuzzer-no-link)
endif()
# GCC's flow analysis reads AddressSanitizer's instrumentation poorly: at -O1
# it takes libstdc++'s own std::function inside <regex> for maybe
# uninitialised, which the warnings-as-errors build would stop at.
if(ENABLE_ASAN AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(project_sanitizers INTERFACE -Wno-maybe-uninitialized)
endif()
if(_sanitizer_flags)
  target_compile_options(project_sanitizers INTERFACE ${_sanitizer_flags})
  target_link_options(project_sanitizers INTERFACE ${_sanitizer_flags})
endif()

add_library(project_defaults INTERFACE)
target_link_libraries(project_defaults INTERFACE project_warnings project_sanitizers)

# STATIC_CXX_RUNTIME: link flags for a binary that carries its own C++ runtime.
# Empty in sanitizer builds: the sanitizers intercept the exception entry points
# of the shared libstdc++, and a runtime linked in statically escapes them
# (AddressSanitizer then reports the stack a throw unwound as still poisoned).
if(_sanitizer_flags)
  set(STATIC_CXX_RUNTIME "")
else()
  set(STATIC_CXX_RUNTIME -static-libstdc++ -static-libgcc)
endif()
