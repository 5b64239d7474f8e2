# kova_add_test(NAME module.name SOURCES ... [LIBS ...] [LABELS ...] [QT] [TIMEOUT s])
# One executable per test; the CTest name begins with the module's folder.
find_package(GTest REQUIRED)

function(kova_add_test)
    cmake_parse_arguments(T "QT" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    string(REPLACE "." "_" exe "test_${T_NAME}")
    add_executable(${exe} ${T_SOURCES})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${KOVA_TEST_OUTPUT_DIRECTORY}")
    if(T_QT)
        # Qt tests supply their own main() that creates the application object.
        target_link_libraries(${exe} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
    else()
        target_link_libraries(${exe} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${exe})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;KOVA_BIN_DIR=${CMAKE_BINARY_DIR}/bin;KOVA_LIB_DIR=${CMAKE_BINARY_DIR}/lib;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0")
endfunction()
