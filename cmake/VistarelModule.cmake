# Unity builds: a target's sources compile several at a time as one translation unit, so that
# the Qt, standard and GoogleTest headers are parsed once for the batch rather than once per
# file. A file's batch is picked by the hash of its path among a power of two of batches of
# about VISTAREL_UNITY_BATCH files: a new file moves no other, and as a target grows its batches
# only split. Two files of a target that define one name in an anonymous namespace (or as
# `static`) clash only if they share a batch; give the new one a distinct name, or compile it
# on its own:
#   set_source_files_properties(my_file.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUDE ON)
option(VISTAREL_UNITY "Compile each target's sources a few at a time (unity build)" ON)
set(VISTAREL_UNITY_BATCH 8 CACHE STRING "Files per unity batch, on average at least")

function(vistarel_unity target)
    if(VISTAREL_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
        # Included into a batch, a source counts as a header to GCC, which then warns about
        # its classes that hold a type of its anonymous namespace: sound in a source file.
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
        # At the end of the folder's CMakeLists.txt, once its files that opt out are known.
        # A deferred call reads its variables when it runs: the name goes in as text now.
        cmake_language(EVAL CODE "cmake_language(DEFER CALL vistarel_unity_batches [[${target}]])")
    endif()
endfunction()

function(vistarel_unity_batches target)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|c)$")
    list(LENGTH sources count)
    # The largest power of two of batches that keeps VISTAREL_UNITY_BATCH files in each.
    set(batches 1)
    math(EXPR most "${count} / ${VISTAREL_UNITY_BATCH}")
    math(EXPR twice "${batches} * 2")
    while(twice LESS_EQUAL most)
        set(batches ${twice})
        math(EXPR twice "${batches} * 2")
    endwhile()
    foreach(source IN LISTS sources)
        get_source_file_property(alone ${source} SKIP_UNITY_BUILD_INCLUDE)
        if(alone)
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
        cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE name)
        string(MD5 hash "${name}")
        string(SUBSTRING "${hash}" 0 6 prefix)
        math(EXPR batch "0x${prefix} % ${batches}")
        set_property(SOURCE ${source} PROPERTY UNITY_GROUP "${target}_${batch}")
    endforeach()
endfunction()

# One static library per module, made of the module folder's sources. A module with no
# source yet is an interface library, so that its dependants link the same way later.
function(vistarel_module name)
    cmake_parse_arguments(M "RECURSE" "DIR" "LINK;PUBLIC_LINK;EXCLUDE" ${ARGN})
    if(NOT M_DIR)
        set(M_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    if(M_RECURSE)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${M_DIR}/*.cpp ${M_DIR}/*.c ${M_DIR}/*.h ${M_DIR}/*.qrc)
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${M_DIR}/*.cpp ${M_DIR}/*.c ${M_DIR}/*.h ${M_DIR}/*.qrc)
    endif()
    foreach(pattern IN LISTS M_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    set(compiled ${sources})
    list(FILTER compiled INCLUDE REGEX "\\.(cpp|c)$")
    if(compiled)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${M_PUBLIC_LINK} PRIVATE ${M_LINK})
        vistarel_unity(${name})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${M_PUBLIC_LINK} ${M_LINK})
    endif()
endfunction()

# One GoogleTest executable per test folder, registered with CTest and labelled with the
# module (`ctest -L metadata`); Qt modules get a main() with the application object.
function(vistarel_tests module)
    cmake_parse_arguments(T "QT" "" "LINK" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${module}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(test_${module} ${sources})
    vistarel_unity(test_${module})
    # Qt tests get a main() that creates the application object first.
    if(T_QT)
        set(main_lib test_support_qt)
    else()
        set(main_lib GTest::gtest_main)
    endif()
    target_link_libraries(test_${module} PRIVATE ${T_LINK} test_support GTest::gtest GTest::gmock ${main_lib})
    gtest_discover_tests(test_${module}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${module})
endfunction()
