# Shared compile settings for the project's own targets.

# Use ccache when it is installed: the test and release trees rebuild fast.
find_program(QLN_CCACHE ccache)
if(QLN_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${QLN_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER "${QLN_CCACHE}")
endif()

option(QLN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QLN_WERROR "Treat warnings in our own code as errors" ON)

if(QLN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# qln_warnings(target): warnings on (and fatal) for code we write.
function(qln_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
    -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual -Wimplicit-fallthrough)
  if(QLN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
