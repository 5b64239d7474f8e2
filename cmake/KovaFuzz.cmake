# The readers of outside data as fuzz targets. Every build replays each
# target's kept corpus as a test; with KOVA_FUZZ (Clang, with KOVA_SANITIZE)
# each target is also a libFuzzer program, listed in fuzz-programs.txt of the
# build folder with its corpus for scripts/fuzz.
include_guard(GLOBAL)

option(KOVA_FUZZ "Build the libFuzzer programs of the readers (needs Clang)" OFF)
if(KOVA_FUZZ)
    add_custom_target(fuzzers)
endif()

# kova_fuzz_program(PROGRAM target CORPUS folder [INSTRUMENT library...])
# Lists a libFuzzer program with its corpus; the libraries it reads through
# are built with coverage once every folder is added (some are defined in
# later folders).
function(kova_fuzz_program)
    cmake_parse_arguments(P "" "PROGRAM;CORPUS" "INSTRUMENT" ${ARGN})
    set_property(GLOBAL APPEND PROPERTY KOVA_FUZZ_INSTRUMENT ${P_INSTRUMENT})
    set_target_properties(${P_PROGRAM} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${KOVA_TEST_OUTPUT_DIRECTORY}")
    target_compile_options(${P_PROGRAM} PRIVATE -fsanitize=fuzzer)
    target_link_options(${P_PROGRAM} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${P_PROGRAM})
    set_property(GLOBAL APPEND PROPERTY KOVA_FUZZ_PROGRAMS "$<TARGET_FILE:${P_PROGRAM}> ${P_CORPUS}")
endfunction()

# kova_add_fuzz_targets(MODULE module.name TARGETS FuzzName... SOURCES ... LIBS ... [INSTRUMENT library...])
# The module's targets, declared in its fuzz/fuzztargets.h, each taking one
# input: a library of them; the test module.name.fuzz_corpus, which replays
# tests/corpus/<name in lower case> of each; with KOVA_FUZZ the programs
# fuzz<name in lower case>, with the INSTRUMENT libraries (the readers) built
# with coverage.
function(kova_add_fuzz_targets)
    cmake_parse_arguments(F "" "MODULE" "TARGETS;SOURCES;LIBS;INSTRUMENT" ${ARGN})
    string(REPLACE "." "_" base "${F_MODULE}")
    set(library ${base}_fuzztargets)
    add_library(${library} STATIC ${F_SOURCES})
    target_include_directories(${library} PUBLIC fuzz)
    target_link_libraries(${library} PUBLIC ${F_LIBS} kova_fuzzinput)

    set(cases "")
    foreach(target IN LISTS F_TARGETS)
        string(REGEX REPLACE "^Fuzz" "" name "${target}")
        string(TOLOWER "${name}" folder)
        string(APPEND cases "TEST(FuzzCorpus, ${name}) { kova::ReplayFuzzCorpus(\"${CMAKE_CURRENT_SOURCE_DIR}/tests/corpus/${folder}\", ${target}); }\n")
    endforeach()
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${base}_fuzzcorpus_test.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT
         "// Replays the kept inputs of ${F_MODULE}'s fuzz targets.\n#include \"fuzztargets.h\"\n#include \"kova/fuzzreplay.h\"\n\n${cases}")
    kova_add_test(NAME ${F_MODULE}.fuzz_corpus SOURCES "${source}" LIBS ${library})

    if(KOVA_FUZZ)
        target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
        foreach(target IN LISTS F_TARGETS)
            string(REGEX REPLACE "^Fuzz" "" name "${target}")
            string(TOLOWER "${name}" folder)
            string(TOLOWER "fuzz${name}" program)
            add_executable(${program} "${CMAKE_SOURCE_DIR}/tests/support/src/fuzzmain.cpp")
            target_compile_definitions(${program} PRIVATE KOVA_FUZZ_TARGET=${target})
            target_link_libraries(${program} PRIVATE ${library})
            kova_fuzz_program(PROGRAM ${program} CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/tests/corpus/${folder}"
                              INSTRUMENT ${F_INSTRUMENT})
        endforeach()
    endif()
endfunction()

# Once every folder is added: the readers built with coverage, and the list
# of programs and their corpora.
function(kova_write_fuzz_manifest)
    if(KOVA_FUZZ)
        get_property(libraries GLOBAL PROPERTY KOVA_FUZZ_INSTRUMENT)
        list(REMOVE_DUPLICATES libraries)
        foreach(library IN LISTS libraries)
            set_property(TARGET ${library} APPEND PROPERTY COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
        endforeach()
        get_property(programs GLOBAL PROPERTY KOVA_FUZZ_PROGRAMS)
        list(JOIN programs "\n" lines)
        file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzz-programs.txt" CONTENT "${lines}\n")
    endif()
endfunction()
