# The native build: the logic against the in-memory dialog layer and the POSIX
# platform seam, unit-tested with GoogleTest under AddressSanitizer and UBSan.
enable_testing()
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

# GCC's undefined-behaviour checks leave out float-to-integer overflow and
# float division by zero unless asked. A Release build (ktr2avi for this
# machine, the benchmarks) is built without the sanitizers.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(SANITIZERS "")
else()
  set(SANITIZERS -fsanitize=address,undefined,float-cast-overflow,float-divide-by-zero
    -fno-sanitize-recover=undefined,float-cast-overflow,float-divide-by-zero -fno-omit-frame-pointer)
endif()

add_library(reelport_native STATIC
  ${REELPORT_LOGIC_SOURCES}
  platform/posix/Platform.cpp
  ui/fake/FakeUi.cpp)
target_include_directories(reelport_native PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(reelport_native PUBLIC ${SANITIZERS} -g)
target_link_options(reelport_native PUBLIC ${SANITIZERS})
target_link_libraries(reelport_native PUBLIC ${CMAKE_DL_LIBS})

include(${CMAKE_SOURCE_DIR}/transcoda/Transcoda.cmake)
include(${CMAKE_SOURCE_DIR}/tests/double/Double.cmake)
target_compile_options(transcoda_core PRIVATE ${SANITIZERS} -g)
foreach(library Transcoda TranscodaFaultInjection)
  target_compile_options(${library} PRIVATE ${SANITIZERS} -g)
  target_link_options(${library} PRIVATE ${SANITIZERS})
endforeach()
include(${CMAKE_SOURCE_DIR}/ktr2avi/Ktr2avi.cmake)
target_compile_options(ktr2avi PRIVATE ${SANITIZERS} -g)
target_link_options(ktr2avi PRIVATE ${SANITIZERS})
include(${CMAKE_SOURCE_DIR}/tests/ktr2avi/Ktr2aviTests.cmake)
include(${CMAKE_SOURCE_DIR}/tests/unit/Unit.cmake)
include(${CMAKE_SOURCE_DIR}/tests/transcoda/Transcoda.cmake)
include(${CMAKE_SOURCE_DIR}/tests/e2e/EndToEnd.cmake)
include(${CMAKE_SOURCE_DIR}/tests/release/Release.cmake)
