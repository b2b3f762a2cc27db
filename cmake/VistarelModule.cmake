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
