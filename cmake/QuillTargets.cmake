# quill_library(NAME [RECURSE] [EXCLUDE file ...] [DEPS ...] [PRIVATE ...] [QT ...])
#   One static library per folder, made of the folder's *.cpp files but a program's
#   main.cpp and the EXCLUDE files (a part's, quill_part); with RECURSE, of its subfolders'
#   files too. A folder without sources yet
#   gives an interface target, so dependants can name it already.
#   DEPS are handed on to dependants, PRIVATE are the library's own (Qt for a folder whose
#   headers include none). Files ending in _qt.cpp, the side that hands Qt types across
#   in headers ending in _qt.h, form a second library NAME_qt; it links NAME and the QT
#   dependencies for its dependants. Naming QT makes NAME_qt even before such files exist.
function(quill_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "EXCLUDE;DEPS;PRIVATE;QT" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(file ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  set(qt_sources ${sources})
  list(FILTER qt_sources INCLUDE REGEX "_qt\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "_qt\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(qt_sources)
    add_library(${name}_qt STATIC ${qt_sources})
    target_link_libraries(${name}_qt PUBLIC ${name} ${ARG_QT})
  elseif(ARG_QT)
    add_library(${name}_qt INTERFACE)
    target_link_libraries(${name}_qt INTERFACE ${name} ${ARG_QT})
  endif()
endfunction()

# quill_part(NAME SOURCES ... QT ...)
#   A part the program loads on first use (browser/partlibraries.h): a shared library in the
#   program's folder that links only its Qt modules. What it calls of our own libraries it
#   takes from the program that loads it, which exports its symbols (quill_part_host), or
#   from a test program that links it.
#   A SHELL part takes routines only the shell brings: it is listed apart (QUILL_SHELL_PARTS)
#   so that only programs with the shell link it.
function(quill_part name)
  cmake_parse_arguments(ARG "SHELL" "" "SOURCES;QT" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_QT})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QUILL_PROGRAM_DIR})
  if(ARG_SHELL)
    set_property(GLOBAL APPEND PROPERTY QUILL_SHELL_PARTS ${name})
  else()
    set_property(GLOBAL APPEND PROPERTY QUILL_PARTS ${name})
  endif()
endfunction()

# quill_part_host(TARGET)
#   A program that loads the parts: it exports its symbols to them.
function(quill_part_host target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()

# How long a test may run before it counts as hung. The sanitizers make the program two to
# three times slower, and a loaded machine slows them further.
if(QUILL_SANITIZE)
  set(QUILL_TEST_TIMEOUT 900)
else()
  set(QUILL_TEST_TIMEOUT 300)
endif()

# quill_test(NAME DIR [DEPS ...] [GUI] [RECURSE] [ASAN_OPTIONS options])
#   One GoogleTest program from DIR/*_test.cpp, with RECURSE also from DIR's subfolders
#   (nothing while the folder has none). Every
#   test runs as its own process (discovered before it runs), headless, with a private home
#   folder set up by tests/support/test_main.cpp. GUI programs get a QApplication.
#   ASAN_OPTIONS are added to the sanitizer build's options for this program's tests.
function(quill_test name dir)
  cmake_parse_arguments(ARG "GUI;RECURSE" "ASAN_OPTIONS" "DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE quill_test_support_gui)
  else()
    target_link_libraries(${name} PRIVATE quill_test_support)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock)
  set(more)
  if(QUILL_SANITIZE AND ARG_ASAN_OPTIONS)
    set(more ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::${ARG_ASAN_OPTIONS}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # Listing a sanitizer build's tests on a busy machine takes longer than the default 5 s.
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT ${QUILL_TEST_TIMEOUT} ${more})
endfunction()
