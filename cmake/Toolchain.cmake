# Shared compile settings for the project's own targets.

# Use ccache when it is installed: the test and release trees rebuild fast.
# With precompiled headers ccache needs its sloppiness: the header's
# definitions and time macros are checked by the compiler itself, and the
# precompiled header is always newer than the cache's entries (without these
# every user of a precompiled header would miss the cache).
find_program(QLN_CCACHE ccache)
if(QLN_CCACHE)
  set(QLN_CCACHE_SLOPPINESS "pch_defines,time_macros,include_file_mtime,include_file_ctime")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=${QLN_CCACHE_SLOPPINESS};${QLN_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=${QLN_CCACHE_SLOPPINESS};${QLN_CCACHE}")
endif()

option(QLN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QLN_WERROR "Treat warnings in our own code as errors" ON)

if(QLN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Precompiled.cmake)

# qln_warnings_flags(target): warnings on (and fatal) for code we write.
function(qln_warnings_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
    -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual -Wimplicit-fallthrough)
  if(QLN_WERROR)
    # A precompiled header a target cannot use only makes it slower.
    target_compile_options(${target} PRIVATE -Werror $<$<CXX_COMPILER_ID:GNU>:-Wno-error=invalid-pch>)
  endif()
endfunction()

# qln_warnings(target): every target of ours; it also gets the precompiled
# headers and the unity build (cmake/Precompiled.cmake).
function(qln_warnings target)
  qln_warnings_flags(${target})
  qln_own_target(${target})
endfunction()
