# Configures a scratch project of three floors (low, high, and the sibling
# applications app1 and app2): with only right links it must configure; with
# the wrong ones added (upward, and to a sibling) configuring must fail with
# a message that names each of them and none of the right ones.
# cmake -DKOVA_SOURCE=dir -DSCRATCH=dir -DGENERATOR=name -DCXX=compiler -P layers_test.cmake
cmake_minimum_required(VERSION 3.25)
# Each wrong link of the scratch project, and the line the check must name it
# by; the right links must pass unnamed. One configure holds every case, as
# the check names every wrong link before it stops.
set(wrong_links
    "low:high|lowlib (low/) links highlib (high/)"
    "low:app2|lowlib (low/) links app2lib (app2/)"
    "app1:app2|app1lib (app1/) links app2lib (app2/)")
set(right_links high:low app1:high app2:low app2:high)

function(write_scratch dir links)
    file(REMOVE_RECURSE "${dir}")
    set(top "cmake_minimum_required(VERSION 3.25)\nproject(layers LANGUAGES CXX)\n")
    string(APPEND top "list(APPEND CMAKE_MODULE_PATH \"${KOVA_SOURCE}/cmake\")\n")
    string(APPEND top "include(KovaOptions)\ninclude(KovaTest)\n")
    foreach(folder low high app1 app2)
        file(WRITE "${dir}/${folder}/${folder}.cpp" "int ${folder}() { return 0; }\n")
        set(text "add_library(${folder}lib STATIC ${folder}.cpp)\n")
        foreach(link IN LISTS links)
            if(link MATCHES "^${folder}:(.*)$")
                string(APPEND text "target_link_libraries(${folder}lib PRIVATE ${CMAKE_MATCH_1}lib)\n")
            endif()
        endforeach()
        file(WRITE "${dir}/${folder}/CMakeLists.txt" "${text}")
        string(APPEND top "add_subdirectory(${folder})\n")
    endforeach()
    string(APPEND top "kova_check_layers(FLOORS low high \"app1 app2\")\n")
    file(WRITE "${dir}/CMakeLists.txt" "${top}")
endfunction()

function(configure_scratch name links result_var err_var)
    write_scratch("${SCRATCH}/${name}" "${links}")
    execute_process(COMMAND ${CMAKE_COMMAND} -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX}
                            -S "${SCRATCH}/${name}" -B "${SCRATCH}/${name}/build"
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
    set(${result_var} ${result} PARENT_SCOPE)
    set(${err_var} "${err}" PARENT_SCOPE)
endfunction()

set(failed "")
configure_scratch(right "${right_links}" result err)
if(NOT result EQUAL 0)
    string(APPEND failed "the right links failed to configure:\n${err}\n")
endif()

set(links ${right_links})
foreach(case IN LISTS wrong_links)
    string(REGEX MATCH "^[^|]*" link "${case}")
    list(APPEND links ${link})
endforeach()
configure_scratch(wrong "${links}" result err)
if(result EQUAL 0)
    string(APPEND failed "configuring passed the wrong links\n")
endif()
foreach(case IN LISTS wrong_links)
    string(REGEX REPLACE "^[^|]*[|]" "" expected "${case}")
    string(FIND "${err}" " ${expected}\n" at)
    if(at EQUAL -1)
        string(APPEND failed "the check does not name \"${expected}\"\n")
    endif()
endforeach()
foreach(link IN LISTS right_links)
    string(REGEX REPLACE "^(.*):(.*)$" "\\1lib (\\1/) links \\2lib" named "${link}")
    string(FIND "${err}" "${named}" at)
    if(NOT at EQUAL -1)
        string(APPEND failed "the check names the right link ${link}\n")
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "${failed}${err}")
endif()
