# Build-wide settings: language level, warnings, sanitizers and output folders.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

option(KOVA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# Off, the build makes only what the suite runs and ships: no test programs,
# their helpers and support libraries, benchmarks or host stand-ins.
option(KOVA_BUILD_TESTS "Build the test programs and benchmarks" ON)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# One code model for programs and libraries alike (Qt asks for -fPIC, and a
# precompiled header serves only sources built with the model it was built with).
add_compile_options(-fPIC)
if(KOVA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    # The sanitizers' own advice for test builds is -O1; line tables are all a
    # report's stack needs, and full debug information doubles compile time.
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG" CACHE STRING "" FORCE)
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG" CACHE STRING "" FORCE)
    # Sources of one target are compiled in batches, each parsing the headers
    # once; the plain build keeps one source a unit, so that each still
    # stands on its own includes.
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
    # GCC takes a batched source for an included header and warns of test
    # fixtures in its anonymous namespace, which are sound in a source.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
endif()

# Plug-ins are linked with every symbol resolved, so that a missing one fails
# the build rather than the load. Clang's sanitizers leave their runtime to the
# program that loads the plug-in, so that check is left to the plain build there.
set(KOVA_NO_UNDEFINED -Wl,--no-undefined)
if(KOVA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(KOVA_NO_UNDEFINED "")
endif()

# A program or library records only the shared libraries it calls: a library
# listed for its users' sake (Qt, FFmpeg under a static helper) is then not
# loaded and relocated at every start of a program that never calls it.
# Debian's toolchain does not link this way by default.
add_link_options(LINKER:--as-needed)

# mold links the many test programs several times faster than the default linker.
find_program(KOVA_MOLD mold)
if(KOVA_MOLD)
    add_link_options(-fuse-ld=mold)
endif()

# Programs in bin/, shared libraries and plug-ins in lib/ (plug-in folders such
# as bin/Effect are set by their own targets).
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib")
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/archive")
set(KOVA_TEST_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/test-bin")
set(CMAKE_BUILD_RPATH "${CMAKE_BINARY_DIR}/lib")

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt.
function(kova_add_subdirs)
    file(GLOB children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT children)
    foreach(child IN LISTS children)
        if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

function(kova_add_subdir_if_present dir)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
        add_subdirectory(${dir})
    endif()
endfunction()
