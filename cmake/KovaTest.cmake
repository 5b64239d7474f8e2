# kova_add_test(NAME module.name SOURCES ... [LIBS ...] [LABELS ...] [QT] [TIMEOUT s])
# One executable per test; the CTest name begins with the module's folder.
# Labels: unit (the default), service, gui, slow; and sources, added to a
# program of several sources.
find_package(GTest REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Widgets)

# Every test parses GoogleTest (and the Qt tests Qt Widgets) first: one
# precompiled header of each, built once by a small program whose compile
# flags match the tests', and reused by every test program. Each test loads
# the whole header, so it holds only what most tests include: the Qt header
# takes the few classes most Qt tests use, not all of Qt Widgets (which made
# loading it cost more than parsing the headers each test needs).
set(kova_pch_main "${CMAKE_BINARY_DIR}/pch/pch_main.cpp")
file(CONFIGURE OUTPUT "${kova_pch_main}" CONTENT "int main() { return 0; }\n")
# Test programs only drive the libraries and compare: in the sanitizer build
# they are compiled without optimisation (a third less compile time), while
# the libraries they drive keep the build's level; both sanitizers check the
# tests' own code as well. The headers follow, or the compiler would refuse
# them. Nor do they carry debug information (a tenth of their compile time):
# a failure names its file and line itself, and the sanitizers' reports still
# name functions.
set(kova_test_options "")
if(KOVA_SANITIZE)
    set(kova_test_options -O0 -g0)
endif()
set(kova_test_headers <gtest/gtest.h> <algorithm> <array> <atomic> <chrono>
    <cstdint> <cstring> <functional> <map> <memory> <mutex> <string> <thread> <vector>)

add_executable(kova_test_pch "${kova_pch_main}")
target_link_libraries(kova_test_pch PRIVATE GTest::gtest)
target_precompile_headers(kova_test_pch PRIVATE ${kova_test_headers})
target_compile_options(kova_test_pch PRIVATE ${kova_test_options})
set_target_properties(kova_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/pch")

add_executable(kova_qt_test_pch "${kova_pch_main}")
# Qt Test stays out: it defines the test's own folders, which differ per test
# and would make the compiler refuse the shared header.
target_link_libraries(kova_qt_test_pch PRIVATE GTest::gtest Qt6::Widgets)
target_precompile_headers(kova_qt_test_pch PRIVATE ${kova_test_headers} <QApplication> <QDialog> <QDir> <QImage>
                          <QTimer> <QWidget>)
target_compile_options(kova_qt_test_pch PRIVATE ${kova_test_options})
set_target_properties(kova_qt_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/pch")

function(kova_add_test)
    cmake_parse_arguments(T "QT" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    string(REPLACE "." "_" exe "test_${T_NAME}")
    add_executable(${exe} ${T_SOURCES})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${KOVA_TEST_OUTPUT_DIRECTORY}")
    if(T_QT)
        # Qt tests supply their own main() that creates the application object.
        target_link_libraries(${exe} PRIVATE ${T_LIBS} GTest::gtest Qt6::Widgets)
        target_precompile_headers(${exe} REUSE_FROM kova_qt_test_pch)
    else()
        target_link_libraries(${exe} PRIVATE ${T_LIBS} GTest::gtest_main)
        target_precompile_headers(${exe} REUSE_FROM kova_test_pch)
    endif()
    # A refused header would be parsed whole in every source: fail instead.
    target_compile_options(${exe} PRIVATE ${kova_test_options} -Werror=invalid-pch)
    add_test(NAME ${T_NAME} COMMAND ${exe})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    # A program of several sources: only a build that compiles each source
    # alone (the plain one) shows names of two sources that meet.
    list(LENGTH T_SOURCES source_count)
    if(source_count GREATER 1)
        list(APPEND T_LABELS sources)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;KOVA_BIN_DIR=${CMAKE_BINARY_DIR}/bin;KOVA_LIB_DIR=${CMAKE_BINARY_DIR}/lib;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0")
endfunction()

# kova_test_cases(NAME module.name FIRST filter CASES a b ...)
# Each case of a test program runs in a process of its own, so that the cases
# run side by side: the test keeps its name with the FIRST filter, and every
# case becomes module.name.<case in lower case> with the filter *<case>*.
function(kova_test_cases)
    cmake_parse_arguments(C "" "NAME;FIRST" "CASES" ${ARGN})
    string(REPLACE "." "_" exe "test_${C_NAME}")
    get_test_property(${C_NAME} ENVIRONMENT env)
    get_test_property(${C_NAME} LABELS labels)
    get_test_property(${C_NAME} TIMEOUT timeout)
    set_tests_properties(${C_NAME} PROPERTIES ENVIRONMENT "${env};GTEST_FILTER=${C_FIRST}")
    foreach(case ${C_CASES})
        string(TOLOWER "${case}" lower)
        add_test(NAME ${C_NAME}.${lower} COMMAND ${exe})
        set_tests_properties(${C_NAME}.${lower} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout}
                             ENVIRONMENT "${env};GTEST_FILTER=*${case}*")
    endforeach()
endfunction()

# kova_targets_below: every target defined in a folder and the folders below.
include(KovaLayers)

# Whether a target serves only the tests: a program in the tests' folder, a
# target of the shared test support, the benchmarks or the hosts' stand-ins,
# or one built only from test, test-support or fuzzing sources.
function(kova_serves_tests target out)
    set(${out} TRUE PARENT_SCOPE)
    get_target_property(type ${target} TYPE)
    get_target_property(output ${target} RUNTIME_OUTPUT_DIRECTORY)
    if(target MATCHES "^kova_(qt_)?test_pch$" OR (type STREQUAL "EXECUTABLE" AND output STREQUAL KOVA_TEST_OUTPUT_DIRECTORY))
        return()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH dir "${CMAKE_SOURCE_DIR}" "${dir}")
    if(dir MATCHES "^(tests|bench|hosts)(/|$)")
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    if(sources)
        foreach(source IN LISTS sources)
            if(NOT source MATCHES "(^|/)(tests|testing|fuzz)/")
                set(${out} FALSE PARENT_SCOPE)
                return()
            endif()
        endforeach()
        return()
    endif()
    set(${out} FALSE PARENT_SCOPE)
endfunction()

# With KOVA_BUILD_TESTS off, the default build makes the programs, plug-ins
# and shared libraries the suite runs and ships, and what they link or
# depend on; everything else stays defined (other folders still name it)
# but is left out.
function(kova_leave_out_tests)
    if(KOVA_BUILD_TESTS)
        return()
    endif()
    kova_targets_below("${CMAKE_SOURCE_DIR}" targets)
    set(pending "")
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        kova_serves_tests(${target} tests_only)
        if(NOT tests_only AND type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|UTILITY)$")
            list(APPEND pending ${target})
        endif()
    endforeach()
    set(needed "")
    while(pending)
        list(POP_FRONT pending target)
        if(NOT TARGET ${target} OR target IN_LIST needed)
            continue()
        endif()
        get_target_property(aliased ${target} ALIASED_TARGET)
        if(aliased)
            list(APPEND pending ${aliased})
            continue()
        endif()
        list(APPEND needed ${target})
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES MANUALLY_ADDED_DEPENDENCIES)
            get_target_property(links ${target} ${property})
            foreach(link IN LISTS links)
                string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
                if(TARGET ${link})
                    list(APPEND pending ${link})
                endif()
            endforeach()
        endforeach()
    endwhile()
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT target IN_LIST needed AND NOT type STREQUAL "INTERFACE_LIBRARY")
            set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
        endif()
    endforeach()
endfunction()
