# The warnings and sanitizers of our own targets. Set per target, not for the
# whole tree, so that third-party code built here (GoogleTest in the Windows
# build) is compiled with its own flags only.

# Gives `target` our warnings (errors with PIXLOOM_WERROR) and, with
# PIXLOOM_SANITIZE or PIXLOOM_BUILD_FUZZ, the sanitizers, when compiling and
# when linking.
function(pixloom_target_flags target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(PIXLOOM_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
  if(PIXLOOM_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Everything the fuzzers reach is instrumented, so that libFuzzer is guided
    # by coverage of the parsers themselves and not only of the harness.
    target_compile_options(${target} PRIVATE
      -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(PIXLOOM_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=${PIXLOOM_SANITIZE} -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=${PIXLOOM_SANITIZE})
  endif()
endfunction()

# Applies pixloom_target_flags to every library and program defined in
# `directory` and the folders below it that are part of this source tree;
# folders added from elsewhere (/usr/src/googletest) are left alone. Called
# once, after the last add_subdirectory, so that a new target anywhere in
# the tree gets the flags without a line of its own.
function(pixloom_flag_own_targets directory)
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${directory}" NORMALIZE ours)
  if(NOT ours)
    return()
  endif()
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      pixloom_target_flags(${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    pixloom_flag_own_targets("${subdirectory}")
  endforeach()
endfunction()
