# Fails when a source file of the engine or of the nearest-neighbour library
# does not include fp_contract.h before any other header: code included before
# it could be compiled with fused multiply-adds in the R build, whose compiler
# flags R chooses, and round differently from this build.
file(GLOB sources ${SRC}/*.cpp ${SRC}/ann/*.cpp)
# The R entry point: no floating-point arithmetic there.
list(FILTER sources EXCLUDE REGEX "/entry[^/]*\\.cpp$")
set(missing "")
foreach(source ${sources})
  file(STRINGS ${source} includes REGEX "^#include")
  list(GET includes 0 first)
  if(NOT first STREQUAL "#include \"fp_contract.h\"")
    list(APPEND missing ${source})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "fp_contract.h is not the first include of: ${missing}")
endif()
