# Shared compile settings: every target links velmora_options.
add_library(velmora_options INTERFACE)
target_compile_features(velmora_options INTERFACE cxx_std_20)
target_compile_definitions(velmora_options INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_KEYWORDS)
if(MSVC)
    target_compile_options(velmora_options INTERFACE /W4 /utf-8 /permissive-)
    if(VELMORA_WERROR)
        target_compile_options(velmora_options INTERFACE /WX)
    endif()
else()
    target_compile_options(velmora_options INTERFACE -Wall -Wextra -Wpedantic)
    if(VELMORA_WERROR)
        target_compile_options(velmora_options INTERFACE -Werror)
    endif()
endif()
if(VELMORA_SANITIZE)
    string(REPLACE ";" "," _velmora_san "${VELMORA_SANITIZE}")
    target_compile_options(velmora_options INTERFACE -fsanitize=${_velmora_san} -fno-omit-frame-pointer
                                                     -fno-sanitize-recover=undefined)
    target_link_options(velmora_options INTERFACE -fsanitize=${_velmora_san})
endif()

# One library per layer; its sources are every .cpp below the folder, so parallel work on a layer
# does not keep editing the same list.
function(velmora_add_layer name)
    cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    # Platform code sits in *_win.cpp (Windows) and *_posix.cpp (Linux, macOS) beside the shared code.
    if(WIN32)
        list(FILTER _sources EXCLUDE REGEX "_posix\\.cpp$")
    else()
        list(FILTER _sources EXCLUDE REGEX "_win\\.cpp$")
    endif()
    if(NOT _sources MATCHES "\\.cpp")
        # A layer still without code still links.
        file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp "")
        list(APPEND _sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    endif()
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC velmora_options ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()
