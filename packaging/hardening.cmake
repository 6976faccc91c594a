# The hardening every Debian program has, in every build a user or packager makes: stack
# protector, stack-clash and control-flow protection where the compiler has them, fortified
# libc calls where the code is optimised, PIE, and full RELRO (relocations read-only, every
# symbol bound at start). LUMRICK_HARDEN=OFF leaves them out, for the sanitizer and fuzz
# builds.
#
# The packager's own flags come last, so that they decide: CXXFLAGS and LDFLAGS (as CMake
# reads them at the first configure into CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS) and
# CPPFLAGS, which CMake leaves alone and LUMRICK_CPPFLAGS takes in. Ours are put in front of
# them; a packager who sets _FORTIFY_SOURCE (to another level, or off) gets only theirs.
option(LUMRICK_HARDEN "Compile and link with stack protector, fortify, PIE and full RELRO" ON)
set(LUMRICK_CPPFLAGS "$ENV{CPPFLAGS}" CACHE STRING
  "Preprocessor flags of the packager (the CPPFLAGS of the first configure), after every other flag")

if(LUMRICK_HARDEN)
  include(CheckCXXCompilerFlag)
  set(lumrick_harden_compile)
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "LUMRICK_HAS${flag}" have)
    check_cxx_compiler_flag(${flag} ${have})
    if(${have})
      list(APPEND lumrick_harden_compile ${flag})
    endif()
  endforeach()
  list(APPEND lumrick_harden_compile -fPIE)
  list(JOIN lumrick_harden_compile " " lumrick_harden_compile)
  set(CMAKE_CXX_FLAGS "${lumrick_harden_compile} ${CMAKE_CXX_FLAGS}")
  set(CMAKE_EXE_LINKER_FLAGS "-pie -Wl,-z,relro,-z,now ${CMAKE_EXE_LINKER_FLAGS}")

  # Fortify needs the optimiser (glibc warns without it): the optimising build types get it,
  # and a build of no known type (a packager's, with -O2 in CXXFLAGS) when its flags optimise.
  if(NOT "${CMAKE_CXX_FLAGS} ${LUMRICK_CPPFLAGS}" MATCHES "_FORTIFY_SOURCE")
    set(lumrick_fortify "-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2")
    foreach(type RELEASE RELWITHDEBINFO MINSIZEREL)
      set(CMAKE_CXX_FLAGS_${type} "${lumrick_fortify} ${CMAKE_CXX_FLAGS_${type}}")
    endforeach()
    string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
    if(NOT type MATCHES "^(DEBUG|RELEASE|RELWITHDEBINFO|MINSIZEREL)$"
        AND CMAKE_CXX_FLAGS MATCHES "(^| )-O([1-3sgz]|fast)?( |$)")
      set(CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS} ${lumrick_fortify}")
    endif()
  endif()
endif()
if(LUMRICK_CPPFLAGS)
  set(CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS} ${LUMRICK_CPPFLAGS}")
endif()
