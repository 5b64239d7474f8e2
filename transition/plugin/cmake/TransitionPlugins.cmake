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
