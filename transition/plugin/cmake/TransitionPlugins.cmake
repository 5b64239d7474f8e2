# Helpers for the transition plug-ins' build.
include_guard(GLOBAL)

# Tests load the plug-ins as a host does, from the "Effect" folder beside the
# test programs: the plug-in is copied there whenever it is built.
function(kova_transition_test_plugin target)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory "${KOVA_TEST_OUTPUT_DIRECTORY}/Effect"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${target}>" "${KOVA_TEST_OUTPUT_DIRECTORY}/Effect/"
        VERBATIM)
endfunction()

# A plug-in on the transition shell: its code compiled once into
# <name>_objects, for the plug-in and for the tests that reach its parts, and
# the plug-in in the "Effect" folder beside the programs, where the loader
# maps "Effect\<name>.dll" to Effect/lib<name>.so.
function(kova_shell_transition_plugin name)
    add_library(${name}_objects OBJECT ${ARGN})
    target_include_directories(${name}_objects PUBLIC src)
    target_link_libraries(${name}_objects PUBLIC lpxshell)
    set_target_properties(${name}_objects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    add_library(${name} MODULE $<TARGET_OBJECTS:${name}_objects>)
    target_link_libraries(${name} PRIVATE lpxshell)
    target_link_options(${name} PRIVATE ${KOVA_NO_UNDEFINED})
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin/Effect")
    kova_transition_test_plugin(${name})
endfunction()
